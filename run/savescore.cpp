// run/savescore.cpp: the end-of-run bookkeeping: best score, local high-score table, save file.
#include "run/savescore.hpp"
#include "run/hooks.hpp"
#include "engine/world.hpp"
#include "frame/globals.hpp"
#include "online/zul_requests.hpp"
#include "save/savefile.hpp"

namespace gv {

namespace {
/// The one name the game files its scores under in the local high-score table.
constexpr const char* kTableName = "highscore";
constexpr size_t kTopRank = 1;
}  // namespace

void saveScore(double& localscore, double& hiscore) {
    World& w = world();
    Globals& g = global();
    w.log("savingScore");
    const double previousBest = g.bestscore;
    localscore = g.score;
    if (g.score > previousBest) {
        g.bestscore = g.score;
        // Report the new best, then ask for the stored score and the leaderboard, in one frame.
        zulSendScore(g.score);
        zulScore_get();
        zulLeaderboard_get();
        if (runHooks().newBest) runHooks().newBest(g.score);
    }
    HighScores& table = w.highScores();
    table.add(kTableName, g.score);
    hiscore = table.value(kTopRank);
    if (hiscore < g.bestscore) {
        hiscore = g.bestscore;
        table.add(kTableName, g.bestscore);
    }
    saveData();
}

void saveScore() {
    double localscore = 0, hiscore = 0;
    saveScore(localscore, hiscore);
}

}  // namespace gv
