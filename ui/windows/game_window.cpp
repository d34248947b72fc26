// ui/windows/game_window.cpp: the sliding windows' common behaviour.
#include "ui/windows/game_window.hpp"
#include "engine/rate.hpp"
#include "engine/world.hpp"
#include "ui/windows/movers.hpp"

namespace gv {

GV_REGISTER_KIND(Windows_User);
GV_REGISTER_KIND(Windows_Option);
GV_REGISTER_KIND(Windows_Zul);

namespace {
// Longer than a string keeps in place: made once, not at each window's draw each frame.
const std::string kWindowSprite = "win_windowZombie";
}  // namespace

bool isWindowMode(const std::string& m) {
    return m == "user" || m == "leaderboard" || m == "option" || m == "credits";
}

void Windows_Base::onCreate() {
    sprite = kWindowSprite;
    Super::onCreate();
    depth = kPlacedDepth;
    status = "closed";
    col = static_cast<int>(tint());
    if (settlesAtCreation()) timers[kSettleTimer] = kSettleFrames;  // frames, whatever R is
}

void Windows_Base::onStep() { movetof(*this, isOpen() ? kOpenX : kClosedX); }

void Windows_Base::onTimer(int timer) {
    if (timer == kSettleTimer) y = kOpenY;
}

void Windows_Base::onDraw(Canvas& canvas) {
    canvas.sprite(kWindowSprite, 0, x, y, 1, 1, 0, static_cast<Color>(col), 1);
}

void Windows_Base::fields(FieldVisitor& v) {
    Super::fields(v);
    v("status", status);
}

}  // namespace gv
