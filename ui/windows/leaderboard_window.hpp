// ui/windows/leaderboard_window.hpp: the leaderboard window, red: the online top ten, the best
// score and the rank. Each opening asks the service for the leaderboard after 1 second (and takes
// its height then) and for the player's score after 2; every reply that arrives while it is open
// goes through the leaderboard reader. Events: create, step, timers 1 and 2, HTTP reply, draw.
#pragma once
#include "ui/windows/game_window.hpp"
#include <string>
#include <vector>

namespace gv {

class Windows_Leaderboard : public Windows_Base {
    GV_KIND(Windows_Leaderboard, Windows_Base)
public:
    static constexpr int kLeaderboardTimer = 1, kScoreTimer = 2;
    static constexpr double kLeaderboardSeconds = 1, kScoreSeconds = 2;
    static constexpr int kRows = 10;
    static constexpr const char* kUnknown = "Unknow";

    int controller = 1;  ///< 0 while closed; 1 once the current opening is scheduled
    std::vector<Value> username;  ///< names of ranks 1 to 10
    std::vector<Value> scores;    ///< their scores: 0 at first, then the texts the reader stores

    void onCreate() override;
    void onStep() override;
    void onTimer(int timer) override;
    void onHttp(const HttpReply& reply) override;
    void onDraw(Canvas& canvas) override;
    void fields(FieldVisitor& v) override;

protected:
    Color tint() const override { return 0xFF0000; }
    bool settlesAtCreation() const override { return false; }

private:
    void drawTable(Canvas& canvas);
};

/// A leaderboard name as drawn in its column: the service's text, or its start and an ellipsis,
/// and the share of the font's size it is drawn at.
struct FittedName {
    std::string text;
    double scale = 1;
};
/// Fits a name into `width` units of `bryant_m`: as it is when it fits, else smaller (down to 0.6
/// of the size), else cut with an ellipsis at that size.
FittedName fitName(const std::string& name, double width);

/// A number in decimal without fraction digits when it is whole; a text unchanged.
std::string shownNumber(const Value& v);

}  // namespace gv
