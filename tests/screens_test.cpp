// tests/screens_test.cpp: what a player meets on the screens, through the driver as a black box:
// keys in the frame a room changes, a run started over an open window, the screens by keys and
// gamepad buttons alone.
#include "engine/assets.hpp"
#include "engine/canvas.hpp"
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

TEST(Screens, EveryScreenPlaysByTheKeysAloneAndByTheGamepadButtonsAlone) {
    struct Device {
        const char* name;
        const char *up, *down, *right, *press, *back;
        const char* toCheckBox;  ///< from the profile window's Register button to the check box below it
    };
    const Device devices[] = {
        {"keyboard", "key up", "key down", "key right", "key enter", "key escape", "key down"},
        {"keyboard, Tab and Space", "key up", "key tab", "key tab", "key space", "key escape",
         "key tab\nframes 2\nkey tab"},  // Tab goes by rows: the privacy button, then the box
        {"gamepad", "button dpad_up", "button dpad_down", "button dpad_right", "button a", "button b",
         "button dpad_down"},
    };
    for (const Device& d : devices) {
        SCOPED_TRACE(d.name);
        const auto go = [](const char* what) { return std::string(what) + "\nframes 2\n"; };
        std::string s = "frames 240\n";
        // Home: down three times is the settings button; its window opens on the music switch.
        s += go(d.down) + go(d.down) + go(d.down) + go(d.press) + "frames 30\ndump\n";
        s += go(d.press) + go(d.down) + go(d.press) + "dump\n";  // music off, then sound effects off
        s += go(d.back) + "frames 45\ndump\n";                   // closed, home again
        // Up twice from the settings button is the profile button; its first control is Register.
        s += go(d.up) + go(d.up) + go(d.press) + "frames 30\n" + go(d.toCheckBox) + go(d.press) + "dump\n";
        s += go(d.back) + "frames 45\n";
        // A run (the slingshot is the pointer's or the stick's), paused by Back, Retry pressed.
        s += "pointer 320 890\npress\nframes 2\npointer 320 1070\nframes 5\nrelease\nframes 60\n";
        s += go(d.back) + "dump\n" + go(d.right) + "dump\n" + go(d.press) + "dump\n";
        // The run ends; down is the game-over panel's home button, which takes the room home.
        s += "set objLife.life -1\nframes 90\nevents\n" + go(d.down) + "dump\n" + go(d.press) + "events\ndump\n";
        DriverRun r = drive(s, "--room roomArcade");
        ASSERT_EQ(r.status, 0) << r.err;
        ASSERT_EQ(r.lines.size(), 11u);
        const json& settings = r.lines[0];
        EXPECT_EQ(fieldsOf(settings, "Windows_Option")["status"], "open");
        EXPECT_EQ(fieldsOf(settings, "objMenuPad")["highlight"], entityOf(settings, "swi_music")["id"]);
        EXPECT_EQ(r.lines[1]["globals"]["music"], 0);
        EXPECT_EQ(r.lines[1]["globals"]["audio"], 0);
        EXPECT_EQ(fieldsOf(r.lines[2], "Windows_Option")["status"], "closed");
        EXPECT_EQ(fieldsOf(r.lines[2], "objControl")["game"], "home");
        EXPECT_EQ(fieldsOf(r.lines[2], "objMenuPad")["highlight"], entityOf(r.lines[2], "objOption")["id"])
            << "the focus is back on the button of the window";
        EXPECT_EQ(fieldsOf(r.lines[3], "Windows_User")["status"], "open");
        EXPECT_EQ(fieldsOf(r.lines[3], "chk_privacy")["checked"], 1);
        const json& paused = r.lines[4];
        EXPECT_EQ(fieldsOf(paused, "objPause")["pause"], 1);
        EXPECT_EQ(fieldsOf(paused, "objPause")["menu_focus"], entityOf(paused, "objResume")["id"]);
        EXPECT_EQ(fieldsOf(r.lines[5], "objPause")["menu_focus"], entityOf(r.lines[5], "objRestart")["id"]);
        EXPECT_EQ(fieldsOf(r.lines[6], "objPause")["pause"], 0) << "Retry: a new run, not paused";
        EXPECT_EQ(entityOf(r.lines[6], "objRestart"), nullptr);
        EXPECT_EQ(fieldsOf(r.lines[6], "objControl")["game"], "ingame");
        EXPECT_EQ(fieldsOf(r.lines[8], "objControl")["game"], "gameover");
        EXPECT_EQ(fieldsOf(r.lines[8], "objGameOver")["focus"], 1);
        EXPECT_EQ(r.lines[9]["rooms"], json::array({"roomArcade"})) << "home: the room restarts";
        EXPECT_EQ(fieldsOf(r.lines[10], "objControl")["game"], "home");
    }
}

TEST(Screens, AWindowTheGamepadOpensLetsGoOfAPullTheMouseHolds) {
    // The mouse pulls the slingshot and holds it; the gamepad opens the profile window meanwhile.
    DriverRun r = drive("frames 240\npointer 320 890\npress\nframes 2\npointer 320 1000\nframes 5\n"
                        "button dpad_down\nframes 2\nbutton a\nframes 2\ndump\nrelease\nframes 40\ndump\n",
                        "--room roomArcade");
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(r.lines.size(), 2u);
    EXPECT_EQ(fieldsOf(r.lines[0], "Windows_User")["status"], "open");
    EXPECT_EQ(fieldsOf(r.lines[0], "objCatapult")["pullback"], 0) << "the pull is let go";
    int cats = 0;
    for (const auto& e : r.lines[1]["entities"]) cats += e["kind"] == "objCat" && e["fields"]["hit"] == 1;
    EXPECT_EQ(cats, 0) << "the mouse's release fired nothing";
}

TEST(Screens, TheSkyAndThePauseVeilCoverTheWholeViewAtEverySize) {
    // sprRect is 32 units square about its centre; the sky is drawn from its corner.
    constexpr double kRect = 32;
    for (const char* display : {"768x1024", "480x900", "1200x700", "1080x1920", "1440x2960"}) {
        SCOPED_TRACE(display);
        DriverRun r = drive("frames 5\ndump\ndrawn\npointer 320 890\npress\nframes 2\npointer 320 1070\n"
                            "frames 5\nrelease\nframes 60\nkey back\nframes 2\ndrawn\n",
                            std::string("--room roomArcade --display ") + display);
        ASSERT_EQ(r.status, 0) << r.err;
        ASSERT_EQ(r.lines.size(), 3u);
        const json& view = r.lines[0]["view"];
        const double vx = view["x"], vy = view["y"], vw = view["w"], vh = view["h"];
        EXPECT_NEAR(vx, -(vw - 640) / 2, 1e-6) << "the playfield stays centred";
        const json& sky = r.lines[1]["calls"][0];
        ASSERT_EQ(sky["sprite"], "bgsky");
        EXPECT_LE(sky["x"].get<double>(), vx) << "no flat band on the left";
        EXPECT_LE(sky["y"].get<double>(), vy) << "nor at the top";
        EXPECT_GE(sky["x"].get<double>() + 640 * sky["xscale"].get<double>(), vx + vw);
        EXPECT_GE(sky["y"].get<double>() + 1136 * sky["yscale"].get<double>(), vy + vh);
        json veil;
        for (const auto& c : r.lines[2]["calls"])
            if (c["sprite"] == "sprRect") veil = c;
        ASSERT_FALSE(veil.is_null()) << "paused";
        const double hw = kRect * veil["xscale"].get<double>() / 2, hh = kRect * veil["yscale"].get<double>() / 2;
        EXPECT_LE(veil["x"].get<double>() - hw, vx + 1e-6);
        EXPECT_GE(veil["x"].get<double>() + hw, vx + vw - 1e-6);
        EXPECT_LE(veil["y"].get<double>() - hh, vy + 1e-6);
        EXPECT_GE(veil["y"].get<double>() + hh, vy + vh - 1e-6);
        EXPECT_EQ(veil["alpha"], 0.8);
    }
}

TEST(Screens, EveryLeaderboardNameFitsItsColumnAndThePlayersOwnRowIsMarked) {
    gv::assets().load(GRAVANTA_ASSET_DIR);
    // The name column runs from the rule (x + 100) to the right edge (x + 568).
    constexpr double kColumn = 468;
    const std::string wide(24, 'W');
    const std::string script =
        "frames 240\nset global.username \"ada\"\npointer 65 490\npress\nframes 1\nrelease\nframes 70\n"
        "reply 200 {\"size\": 4, \"nickname0\": \"" + wide + "\", \"score0\": 900, \"nickname1\": \"ada\", "
        "\"score1\": 120, \"nickname2\": \"" + std::string(14, 'W') + "\", \"score2\": 50, "
        "\"nickname3\": \"\u00e9" + std::string(40, 'm') + "\u00e9\", \"score3\": 7}\nframes 1\ndrawn\ndump\n";
    DriverRun r = drive(script, "--room roomArcade");
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(r.lines.size(), 2u);
    const json& window = entityOf(r.lines[1], "Windows_Leaderboard");
    const double left = window["x"].get<double>() + 100;
    int names = 0, marked = 0;
    for (const auto& c : r.lines[0]["calls"]) {
        if (c["op"] == "rect" && c["color"] == "FFD23F") {
            ++marked;
            EXPECT_DOUBLE_EQ(c["y1"].get<double>(), window["y"].get<double>() + 300 + 50) << "the row of ada";
        }
        if (c["op"] != "text" || c["x"] != left) continue;
        const std::string text = c["text"];
        if (text == "Unknow") continue;
        SCOPED_TRACE(text);
        ++names;
        const double scale = c.contains("xscale") ? c["xscale"].get<double>() : 1.0;
        EXPECT_LE(gv::textWidth("bryant_m", text) * scale, kColumn + 1e-6);
        EXPECT_GE(scale, 0.6);
        if (text.find("...") != std::string::npos) {
            EXPECT_EQ(text.rfind("\u00e9", 0), 0u) << "cut on whole characters, from the end";
        } else {
            EXPECT_TRUE(text == wide || text == "ada" || text == std::string(14, 'W')) << "the service's text as it came";
        }
    }
    EXPECT_EQ(names, 4);
    EXPECT_EQ(marked, 1);
}

}  // namespace
