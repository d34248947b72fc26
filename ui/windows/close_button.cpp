// ui/windows/close_button.cpp: closing a window.
#include "ui/windows/close_button.hpp"
#include "engine/rate.hpp"
#include "engine/world.hpp"
#include "frame/control.hpp"
#include "frame/sound.hpp"
#include "run/life.hpp"
#include "ui/windows/game_window.hpp"

namespace gv {

GV_REGISTER_KIND(Button_Close);

void Button_Close::onCreate() {
    sprite = "sprButtonClose";
    Super::onCreate();
}

void Button_Close::onRelease() {
    Super::onRelease();
    // Every release over it closes, without hit test and whatever `enabled` is.
    if (auto* w = world().get<Windows_Base>(window_owner)) w->status = "closed";
    setSlingshot(0);
    timers[kHomeTimer] = framesFor(kHomeSeconds);
    playClick(x, y);
}

void Button_Close::onTimer(int timer) {
    // The home screen comes back unless a run has started meanwhile: shooting is on again at
    // once, so a cat may hit the logo within the 0.7 seconds, and "home" would then hand Back
    // to the controller, ending the program in the middle of the run.
    if (timer == kHomeTimer && isWindowMode(gameMode())) setGameMode("home");
}

void Button_Close::onKey(int key) {
    // Only while a window is open: on the home screen and after a game over the controller
    // answers Back, and during a run the pause button does.
    if (key == vk::back && isWindowMode(gameMode())) onRelease();
}

void Button_Close::onDraw(Canvas& canvas) { drawSelf(canvas); }

}  // namespace gv
