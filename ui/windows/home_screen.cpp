// ui/windows/home_screen.cpp: a run's start takes the home screen away: the run (a layer
// below) calls its hook, and the home-screen buttons, which live here, all go.
#include "run/hooks.hpp"
#include "run/life.hpp"
#include "ui/windows/main_menu.hpp"

namespace gv {

namespace {
const bool runsClearTheHomeScreen = [] {
    runHooks().clearHomeScreen = [] { removeEvery<objMainMenu>(); };
    return true;
}();
}  // namespace

}  // namespace gv
