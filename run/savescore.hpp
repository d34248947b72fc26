// run/savescore.hpp: the end-of-run bookkeeping: best score, local high-score table, save file.
// Called by the game-over panel's creation and by the pause menu's Retry and Home.
#pragma once

namespace gv {

/// Does the end-of-run bookkeeping for the current `score` and leaves the caller's results in
/// `localscore` (the run's score) and `hiscore` (the best score to show). In order: the debug
/// line "savingScore"; a score above `bestscore` becomes the new `bestscore` and is reported
/// to the service (sendscore, getscore, getleaderboard, in one frame); ("highscore", score) joins the local high-score table;
/// hiscore := the table's value at rank 1, raised to `bestscore` (which then joins the table);
/// the local save file is written.
void saveScore(double& localscore, double& hiscore);

/// The same bookkeeping for a caller that keeps no results (the pause menu's Retry and Home).
void saveScore();

}  // namespace gv
