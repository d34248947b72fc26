// tests/screens_test.cpp: what a player meets on the screens, through the driver as a black box:
// keys in the frame a room changes, a run started over an open window, the screens by keys and
// gamepad buttons alone.
#include "tests/drive.hpp"
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <string>

namespace {

using gv::test::drive;
using gv::test::DriverRun;
using nlohmann::json;

/// The fields of the first entity of `kind` in a dump, or null.
json fieldsOf(const json& dump, const std::string& kind) {
    for (const auto& e : dump["entities"])
        if (e["kind"] == kind) return e["fields"];
    return nullptr;
}

/// The first entity of `kind` in a dump, or null.
json entityOf(const json& dump, const std::string& kind) {
    for (const auto& e : dump["entities"])
        if (e["kind"] == kind) return e;
    return nullptr;
}

TEST(Screens, BackInTheFrameTheSplashHandsOverEndsTheProgram) {
    // The splash hands over to the arcade room in frame 5R; Back there, a frame before or a
    // frame after ends the program all the same (on the home screen Back ends it too).
    for (int fps : {30, 60, 120}) {
        for (int d : {-1, 0, 1}) {
            SCOPED_TRACE("R " + std::to_string(fps) + ", frame 5R" + (d < 0 ? "-1" : d > 0 ? "+1" : ""));
            const int before = 5 * fps + d - 1;
            DriverRun r = drive("frames " + std::to_string(before) + "\nkey back\nframes 3\ndump\n",
                                "--fps " + std::to_string(fps));
            ASSERT_EQ(r.status, 0) << r.err;
            ASSERT_EQ(r.lines.size(), 1u);
            EXPECT_EQ(r.lines[0]["quit"], true);
            EXPECT_EQ(r.lines[0]["frame"], before + 1);
        }
    }
}

TEST(Screens, AKeyWithTheYesToTheResetReachesTheRestartedRoom) {
    // Settings window, then its reset button; the yes restarts the room in the frame the Back
    // key comes, and the restarted home screen ends the program on it.
    const std::string open = "frames 240\npointer 65 700\npress\nframes 1\nrelease\nframes 40\n"
                             "pointer 300 870\npress\nframes 1\nrelease\nframes 1\nevents\n";
    DriverRun r = drive(open + "answer 1 yes\nkey back\nframes 3\ndump\n", "--room roomArcade");
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(r.lines.size(), 2u);
    ASSERT_EQ(r.lines[0]["dialogs"].size(), 1u);
    EXPECT_EQ(r.lines[0]["dialogs"][0]["id"], 1);
    EXPECT_EQ(r.lines[0]["dialogs"][0]["type"], "question");
    EXPECT_EQ(r.lines[1]["quit"], true);
}

TEST(Screens, ARunStartedWhileAWindowOpensClosesEveryWindowAtOnce) {
    // A pull straight down at the logo, and the profile window opened while the cat flies (the
    // run starts about 0.5 s after the release): the run must not start under the window.
    struct Case { int fps, framesToOpen; };
    const Case cases[] = {{30, 5}, {60, 10}, {120, 20}};
    for (const Case& c : cases) {
        SCOPED_TRACE("R " + std::to_string(c.fps));
        const std::string R = std::to_string(c.fps);
        const std::string script =
            "frames " + std::to_string(4 * c.fps) + "\npointer 320 890\npress\nframes 2\npointer 320 1070\nframes 5\n"
            "release\nframes " + std::to_string(c.framesToOpen) + "\npointer 65 380\npress\nframes 1\nrelease\n"
            "frames 1\ndump\nframes " + R + "\ndump\n"
            // a tap where the profile window's log-out button stood, then Back
            "pointer 260 920\npress\nframes 1\nrelease\nframes 1\ndump\nkey back\nframes 1\ndump\n"
            "frames " + R + "\ndump\n";
        DriverRun r = drive(script, "--room roomArcade --fps " + R);
        ASSERT_EQ(r.status, 0) << r.err;
        ASSERT_EQ(r.lines.size(), 5u);
        EXPECT_EQ(fieldsOf(r.lines[0], "Windows_User")["status"], "open") << "the window opened in the flight";
        EXPECT_EQ(fieldsOf(r.lines[0], "objControl")["game"], "user");
        const json& run = r.lines[1];
        EXPECT_EQ(fieldsOf(run, "objControl")["game"], "ingame");
        for (const char* kind : {"Windows_User", "Windows_Leaderboard", "Windows_Option", "Windows_Zul"}) {
            SCOPED_TRACE(kind);
            EXPECT_EQ(fieldsOf(run, kind)["status"], "closed");
            EXPECT_EQ(entityOf(run, kind)["x"], 1360) << "off-screen at once, not sliding out over the run";
        }
        EXPECT_EQ(entityOf(run, "Button_Logout")["x"], entityOf(run, "Windows_User")["x"].get<double>() + 178);
        EXPECT_EQ(fieldsOf(run, "objCatapult")["gameover"], 0) << "the slingshot shoots in the run";
        EXPECT_EQ(r.lines[2]["globals"]["username"], run["globals"]["username"]) << "the tap did not log out";
        EXPECT_EQ(fieldsOf(r.lines[3], "objPause")["pause"], 1) << "Back pauses the run";
        EXPECT_EQ(fieldsOf(r.lines[4], "objControl")["game"], "ingame") << "no close timer gave \"home\" back";
    }
}

}  // namespace
