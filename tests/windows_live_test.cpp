// tests/windows_live_test.cpp: the windows against a real gravanta-server on loopback, through the
// headless driver with --http live: a best score found in the leaderboard window's rows, a
// registration from the profile window through its dialogs, "You are online!" after a relaunch,
// and the guest state after the profile's Log Out.
#include "tests/drive.hpp"
#include "tests/live_service.hpp"
#include <algorithm>
#include <gtest/gtest.h>
#include <regex>

namespace gv::test {
namespace {

class WindowsLive : public LiveService<::testing::Test> {
protected:
    /// One launch on the shared working directory, at R = 60; prints dump, events and drawn.
    DriverRun launch(const std::string& script) {
        DriverRun r = drive(script + "dump\nevents\ndrawn\n",
                            "--room roomArcade --http live --endpoint " + endpoint + " --data-dir " + gameDir);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.lines.size(), 3u) << r.err;
        return r;
    }
    static std::string tap(int x, int y) {
        return "pointer " + std::to_string(x) + " " + std::to_string(y) + "\npress\nframes 1\nrelease\nframes 1\n";
    }
    static nlohmann::json fieldsOf(const nlohmann::json& dump, const char* kind) {
        for (const auto& e : dump["entities"])
            if (e["kind"] == kind) return e["fields"];
        return nullptr;
    }
    static bool drawnText(const nlohmann::json& drawn, const std::string& text) {
        return std::any_of(drawn["calls"].begin(), drawn["calls"].end(),
                           [&](const nlohmann::json& c) { return c["op"] == "text" && c["text"] == text && c["x"] < 640; });
    }
};

// Where the buttons lie once their window is open at (16, 140), and the home screen's.
constexpr int kHomeLeaderboardY = 490, kHomeUserY = 380, kHomeX = 65;

TEST_F(WindowsLive, TheLeaderboardShowsTheBestAndTheProfileRegistersAndLogsOut) {
    // A run's best is reported; the leaderboard window then shows the service's top ten.
    // Back after the game over restarts the room; the buttons slide in for about 1.2 seconds.
    DriverRun first = launch("frames 30\nset global.score 4321\ncreate objGameOver 320 0\nframes 60\n"
                             "key back\nframes 80\n" + tap(kHomeX, kHomeLeaderboardY) + "frames 240\n");
    ASSERT_EQ(first.lines.size(), 3u);
    const std::string guest = first.lines[0]["globals"]["username"];
    const nlohmann::json board = fieldsOf(first.lines[0], "Windows_Leaderboard");
    ASSERT_FALSE(board.is_null());
    EXPECT_EQ(board["status"], "open");
    EXPECT_EQ(board["username"][0], guest);
    EXPECT_EQ(board["scores"][0], "4321");
    EXPECT_EQ(board["username"][1], "Unknow") << "a top ten of one leaves the other rows";
    EXPECT_TRUE(drawnText(first.lines[2], "Your Hi-Score is 4321"));
    EXPECT_TRUE(drawnText(first.lines[2], "Your Rank is 1"));
    EXPECT_TRUE(drawnText(first.lines[2], "4321"));

    // Registration from the profile window: accept the policy, Register, the two dialogs.
    DriverRun reg = launch("frames 80\n" + tap(kHomeX, kHomeUserY) + "frames 40\n" + tap(185, 679) + tap(184, 596) +
                           "answer 1 ok tester1\nframes 1\nanswer 2 ok tester1@example.org\nframes 300\n");
    ASSERT_EQ(reg.lines.size(), 3u);
    EXPECT_EQ(reg.lines[0]["globals"]["username"], "tester1");
    const auto messages = reg.lines[1]["messages"];
    ASSERT_EQ(messages.size(), 1u) << reg.lines[1].dump();
    std::smatch m;
    const std::string shown = messages[0];
    EXPECT_TRUE(std::regex_search(shown, m, std::regex("password is ([A-Za-z0-9]+)"))) << shown;
    EXPECT_TRUE(drawnText(reg.lines[2], "You are online!"));

    // A relaunch logs the account in: the profile says so; its Log Out makes a new guest.
    // The service checks the stored password at start-up: give it time on a loaded machine.
    DriverRun again = launch("frames 80\n" + tap(kHomeX, kHomeUserY) + "frames 240\n");
    ASSERT_EQ(again.lines.size(), 3u);
    EXPECT_TRUE(drawnText(again.lines[2], "You are online!"));
    EXPECT_TRUE(drawnText(again.lines[2], "tester1"));
    EXPECT_TRUE(drawnText(again.lines[2], "Manage"));
    EXPECT_FALSE(drawnText(again.lines[2], "Register"));
    DriverRun out = launch("frames 80\n" + tap(kHomeX, kHomeUserY) + "frames 40\n" + tap(322, 936) + "frames 2\n");
    ASSERT_EQ(out.lines.size(), 3u);
    const std::string newGuest = out.lines[0]["globals"]["username"];
    EXPECT_EQ(newGuest.rfind("guest", 0), 0u) << newGuest;
    EXPECT_TRUE(drawnText(out.lines[2], "You can login or create a New User"));
    EXPECT_TRUE(drawnText(out.lines[2], newGuest));
    EXPECT_TRUE(drawnText(out.lines[2], "Register"));
}

}  // namespace
}  // namespace gv::test
