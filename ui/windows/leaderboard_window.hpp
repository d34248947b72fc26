// ui/windows/leaderboard_window.hpp: the leaderboard window, red. Unlike the other windows it
// takes its height 1 second after each opening. Events: create, step, timers 1 and 2, draw.
#pragma once
#include "ui/windows/game_window.hpp"

namespace gv {

class Windows_Leaderboard : public Windows_Base {
    GV_KIND(Windows_Leaderboard, Windows_Base)
public:
    static constexpr int kLeaderboardTimer = 1;
    static constexpr double kLeaderboardSeconds = 1;

    int controller = 1;  ///< 0 while closed; 1 once the current opening is scheduled

    void onCreate() override;
    void onStep() override;
    void onTimer(int timer) override;
    void fields(FieldVisitor& v) override;

protected:
    Color tint() const override { return 0xFF0000; }
    bool settlesAtCreation() const override { return false; }
};

}  // namespace gv
