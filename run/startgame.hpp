// run/startgame.hpp: the start of a run: new counters, the run's entities, the home screen taken away.
// Called by the title logo's first cat contact, the game-over panel's retry and the pause menu's Retry.
#pragma once

namespace gv {

/// Starts a run, in order: combo and score to 0; the zombie spawner at (320, 300); the lives
/// display at x = 1000 (it clears the zombies); the pause button at x = -1000; the score display;
/// the slingshot's `gameover` := 0; mode "ingame"; every finger hint removed, then the home
/// screen taken away (the hook runHooks().clearHomeScreen, which ui/ fills). Creations run
/// their creation handlers at once.
void startGame();

}  // namespace gv
