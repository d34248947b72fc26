// online/zul_runtime.cpp: the online runtime: the reply window, the reply
// event and the client's start at game start.
#include "online/zul_runtime.hpp"
#include "engine/rate.hpp"
#include "engine/world.hpp"
#include "frame/globals.hpp"
#include "online/zul_identity.hpp"
#include "online/zul_requests.hpp"
#include "online/zul_response.hpp"
#include <cmath>

namespace gv {

GV_REGISTER_KIND(obj_zulRuntime);

namespace {
/// The reply window open at the runtime's creation, seconds.
constexpr double kFirstWindow = 2;

/// The runtime is made at game start, before the first room, for the whole program.
const bool madeAtGameStart = [] {
    gameDef().startKinds.push_back(obj_zulRuntime::kKindName);
    return true;
}();
}  // namespace

obj_zulRuntime* zulRuntime() {
    // Deactivated or not: a paused game still sets and reads the reply window.
    for (const auto& e : world().entities())
        if (!e->dead())
            if (auto* r = dynamic_cast<obj_zulRuntime*>(e.get())) return r;
    return nullptr;
}

void zulSetReplyFrames(double frames) {
    if (obj_zulRuntime* r = zulRuntime()) r->timer = static_cast<int>(std::lround(frames));
}

void zulSetReplyWindow(double seconds) { zulSetReplyFrames(framesFor(seconds)); }

void obj_zulRuntime::onCreate() {
    persistent = true;
    timeout = 0;
    timer = static_cast<int>(std::lround(framesFor(kFirstWindow)));
}

void obj_zulRuntime::onStep() {
    if (timer > 0) {
        timeout = 0;
        timer -= 1;
    } else {
        timeout = 1;
    }
}

void obj_zulRuntime::onHttp(const HttpReply& reply) { zulHTTP_result(reply); }

void obj_zulRuntime::onGameStart() {
    global().bestscore = 0;
    zulInit();
    zulLogin_get();
    world().log("Runtime Avviato");
}

}  // namespace gv
