// online/zul_runtime.hpp: obj_zulRuntime, the online runtime. One for the whole
// program; it starts the client and keeps the reply window.
// Events: create, step, HTTP reply, game start.
#pragma once
#include "engine/entity.hpp"
#include <map>
#include <string>

namespace gv {

class obj_zulRuntime final : public Entity {
    GV_KIND(obj_zulRuntime, Entity)
public:
    int timer = 0;    ///< frames left in the reply window
    int timeout = 0;  ///< 0 while the reply window is open, 1 once it has run out
    std::string replyKind;  ///< "", "login" or "error": what the reply being handled was

    /// A request from an account dialog that waits for its reply, whenever it comes: the
    /// player asked for it and sees a waiting text until it is answered or its own time runs out.
    struct Outstanding {
        long id = 0;     ///< the request's id; 0: none outstanding
        int frames = 0;  ///< frames left before it counts as unanswered
    };
    Outstanding registration, dialogLogin;
    /// A text shown on the screen for a while (a dialog's request that got no answer), and the
    /// frames it has left. Drawn, not a message box: it needs no answer, and leaves before the next try.
    std::string notice;
    int noticeFrames = 0;
    /// Score reports not answered yet (by request id: name and score), and the highest score
    /// each name had answered this launch: the score sync sends a best at most once.
    std::map<long, std::pair<std::string, double>> reportsOut;
    std::map<std::string, double> reportedBest;

    void onCreate() override;
    void onStep() override;
    void onHttp(const HttpReply& reply) override;
    void onGameStart() override;
    void onDrawOverlay(Canvas& canvas) override;
    void fields(FieldVisitor& v) override {
        v("timer", timer);
        v("timeout", timeout);
        v("replyKind", replyKind);
    }
};

/// What a player sees while an account dialog's request waits, and when it gets no answer.
inline constexpr const char* kWaitingText = "Waiting for the server...";
inline constexpr const char* kNoAnswerText = "No answer from the server. Try again later.";

/// The runtime, deactivated or not; nullptr before it exists.
obj_zulRuntime* zulRuntime();
/// Opens the reply window for `frames` frames, overriding what was left of it.
void zulSetReplyFrames(double frames);
/// Opens the reply window for `seconds` (seconds x R frames).
void zulSetReplyWindow(double seconds);
/// Shows `text` on the screen for a few seconds.
void zulNotice(const std::string& text);
/// Notes a request from an account dialog as outstanding for `seconds`.
void zulAwait(obj_zulRuntime::Outstanding obj_zulRuntime::*which, long id, double seconds);

}  // namespace gv
