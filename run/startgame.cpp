// run/startgame.cpp: the start of a run, its eight steps in order.
#include "run/startgame.hpp"
#include "engine/world.hpp"
#include "frame/control.hpp"
#include "frame/globals.hpp"
#include "gameplay/dito.hpp"
#include "gameplay/hooks.hpp"
#include "gameplay/score.hpp"
#include "gameplay/spawner.hpp"
#include "run/hooks.hpp"
#include "run/life.hpp"
#include "run/pause.hpp"

namespace gv {

namespace {
constexpr double kSpawnerX = 320, kSpawnerY = 300;
constexpr double kPauseStartX = -1000;  // slides in from the left; it sets its own y
/// The title logo's first hit starts a run.
const bool logoStartsRuns = [] {
    gameplayHooks().startRun = &startGame;
    return true;
}();
}  // namespace

void startGame() {
    World& w = world();
    Globals& g = global();
    g.combo = 0;
    g.score = 0;
    w.create<spawner_zombie>(kSpawnerX, kSpawnerY);
    w.create<objLife>(objLife::kStartX, 0);
    w.create<objPause>(kPauseStartX, 0);
    w.create<objScore>(0, 0);
    setSlingshot(0);
    setGameMode("ingame");
    removeEvery<objDito>();
    if (runHooks().clearHomeScreen) runHooks().clearHomeScreen();
    if (runHooks().closeWindows) runHooks().closeWindows();
}

}  // namespace gv
