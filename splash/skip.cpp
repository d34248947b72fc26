// splash/skip.cpp: go to the next room one frame after creation.
#include "splash/skip.hpp"
#include "engine/world.hpp"

namespace gv {

GV_REGISTER_KIND(skip);

namespace {
constexpr int kSkipTimer = 0;
constexpr double kSkipFrames = 1;  // one frame, whatever R
}  // namespace

void skip::onCreate() { timers[kSkipTimer] = kSkipFrames; }

void skip::onTimer(int timer) {
    if (timer == kSkipTimer) world().gotoNextRoom();
}

}  // namespace gv
