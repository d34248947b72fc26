// ui/windows/leaderboard_window.cpp: the leaderboard window's opening sequence.
#include "ui/windows/leaderboard_window.hpp"
#include "engine/rate.hpp"
#include "engine/world.hpp"

namespace gv {

GV_REGISTER_KIND(Windows_Leaderboard);

void Windows_Leaderboard::onCreate() {
    Super::onCreate();
    controller = 1;
}

void Windows_Leaderboard::onStep() {
    Super::onStep();
    if (!isOpen()) {
        controller = 0;
    } else if (controller == 0) {
        timers[kLeaderboardTimer] = framesFor(kLeaderboardSeconds);
        controller = 1;
    }
}

void Windows_Leaderboard::onTimer(int timer) {
    if (timer == kLeaderboardTimer) y = kOpenY;
}

void Windows_Leaderboard::fields(FieldVisitor& v) {
    Super::fields(v);
    v("controller", controller);
}

}  // namespace gv
