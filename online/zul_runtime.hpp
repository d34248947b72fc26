// online/zul_runtime.hpp: obj_zulRuntime, the online runtime. One for the whole
// program; it starts the client and keeps the reply window.
// Events: create, step, HTTP reply, game start.
#pragma once
#include "engine/entity.hpp"

namespace gv {

class obj_zulRuntime final : public Entity {
    GV_KIND(obj_zulRuntime, Entity)
public:
    int timer = 0;    ///< frames left in the reply window
    int timeout = 0;  ///< 0 while the reply window is open, 1 once it has run out
    std::string replyKind;  ///< "", "login" or "error": what the reply being handled was

    void onCreate() override;
    void onStep() override;
    void onHttp(const HttpReply& reply) override;
    void onGameStart() override;
    void fields(FieldVisitor& v) override {
        v("timer", timer);
        v("timeout", timeout);
        v("replyKind", replyKind);
    }
};

/// The runtime, deactivated or not; nullptr before it exists.
obj_zulRuntime* zulRuntime();
/// Opens the reply window for `frames` frames, overriding what was left of it.
void zulSetReplyFrames(double frames);
/// Opens the reply window for `seconds` (seconds x R frames).
void zulSetReplyWindow(double seconds);

}  // namespace gv
