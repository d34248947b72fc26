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
/// Where the waiting text and the notices stand on the overlay, units from its top.
constexpr double kWaitingTextY = 24;
/// How long a notice shows, seconds.
constexpr double kNoticeSeconds = 4;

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

void zulAwait(obj_zulRuntime::Outstanding obj_zulRuntime::*which, long id, double seconds) {
    if (obj_zulRuntime* r = zulRuntime()) r->*which = {id, static_cast<int>(std::lround(framesFor(seconds)))};
}

void zulNotice(const std::string& text) {
    if (obj_zulRuntime* r = zulRuntime()) {
        r->notice = text;
        r->noticeFrames = static_cast<int>(std::lround(framesFor(kNoticeSeconds)));
    }
}

namespace {
/// A dialog's request that ran out of its own time counts as unanswered.
void countDown(obj_zulRuntime::Outstanding& o) {
    if (o.id == 0) return;
    if (--o.frames <= 0) {
        o = {};
        zulNotice(kNoAnswerText);
    }
}
}  // namespace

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
    countDown(registration);
    countDown(dialogLogin);
    if (noticeFrames > 0 && --noticeFrames == 0) notice.clear();
}

void obj_zulRuntime::onHttp(const HttpReply& reply) { zulHandleReply(reply, *this); }

void obj_zulRuntime::onDrawOverlay(Canvas& canvas) {
    const bool waiting = registration.id != 0 || dialogLogin.id != 0;
    if (!waiting && notice.empty()) return;
    canvas.setFont("bryant_m");
    canvas.setAlign(HAlign::Center, VAlign::Top);
    canvas.text(world().overlayWidth() / 2, kWaitingTextY, waiting ? kWaitingText : notice, kWhite, 1);
    canvas.setAlign(HAlign::Left, VAlign::Top);
}

void obj_zulRuntime::onGameStart() {
    global().bestscore = 0;
    zulInit();
    zulLogin_get();
    world().log("Runtime Avviato");
}

}  // namespace gv
