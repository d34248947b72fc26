// ui/windows/home_screen.cpp: a run's start takes the home screen away: the run (a layer
// below) calls its hooks, and the home-screen buttons, which live here, all go, and every open
// window closes at once.
#include "engine/world.hpp"
#include "run/hooks.hpp"
#include "run/life.hpp"
#include "ui/kit/component_base.hpp"
#include "ui/windows/close_button.hpp"
#include "ui/windows/game_window.hpp"
#include "ui/windows/main_menu.hpp"

namespace gv {

namespace {
/// Closes every open window where it stands: off-screen at once, with what lies on it, and with
/// no close timer left to give the mode "home" back in the middle of the run. A window left to
/// slide out would still take the run's first taps on its buttons.
void closeEveryWindow() {
    World& w = world();
    bool closed = false;
    w.each<Windows_Base>([&](Windows_Base& win) {
        if (!win.isOpen() && win.x == Windows_Base::kClosedX) return;
        win.status = "closed";
        win.x = Windows_Base::kClosedX;
        closed = true;
    });
    if (!closed) return;
    w.each<ui_component_base>([](ui_component_base& c) { c.follow(); });
    w.each<Button_Close>([](Button_Close& b) { b.timers[Button_Close::kHomeTimer] = -1; });
}

const bool runsClearTheHomeScreen = [] {
    runHooks().clearHomeScreen = [] { removeEvery<objMainMenu>(); };
    runHooks().closeWindows = &closeEveryWindow;
    return true;
}();
}  // namespace

}  // namespace gv
