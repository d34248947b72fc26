// tests/driver_test.cpp: the headless driver as a black box: flags, commands,
// printed JSON and exit statuses.
#include "tests/drive.hpp"
#include <algorithm>
#include <cctype>
#include <sstream>
#include <cstdlib>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace {

using gv::test::drive;
using gv::test::DriverRun;

TEST(Driver, DumpShowsTheRoomViewGlobalsAndEntities) {
    DriverRun r = drive("frames 2\ndump\n", "--room roomArcade --display 768x1024");
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(r.lines.size(), 1u);
    const auto& d = r.lines[0];
    EXPECT_EQ(d["frame"], 2);
    EXPECT_EQ(d["room"], "roomArcade");
    EXPECT_EQ(d["room_size"]["w"], 640);
    EXPECT_EQ(d["view"]["w"], 768);
    EXPECT_EQ(d["view"]["x"], -64);
    EXPECT_EQ(d["port"]["h"], 1024);
    EXPECT_EQ(d["globals"]["position"], 999999);
    EXPECT_EQ(d["globals"]["music"], 1);
    bool control = false;
    for (const auto& e : d["entities"]) {
        EXPECT_TRUE(e.contains("id") && e.contains("kinds") && e.contains("fields"));
        if (e["kind"] == "objControl") control = e["fields"]["game"] == "home";
    }
    EXPECT_TRUE(control);
}

TEST(Driver, ABadLineOrANumberBeyondTheEnginesFloatsExitsTwoNamingTheLine) {
    // Lines of words run from the splash; lines of numbers in the arcade room, where the
    // catapult and the lives they set are.
    const char* const splash = "";
    const char* const arcade = "--room roomArcade";
    struct Case {
        const char* script;
        const char* flags;
        int line;
    };
    const Case cases[] = {
        {"frames 1\nfly away\n", splash, 2},
        {"# note\n\nset global.nosuch 1\n", splash, 3},
        {"create objNothing 1 2\n", splash, 1},
        {"key pause\n", splash, 1},
        {"frames x\n", splash, 1},
        {"set objControl.game 3\n", splash, 1},
        {"answer 1 maybe\n", splash, 1},
        {"quit now\n", splash, 1},
        {"reply 200.5 {}\n", splash, 1},
        {"answer 1.5 ok\n", splash, 1},
        {"frames 1 2\n", splash, 1},
        {"pointer 1\n", splash, 1},
        {"set objGameOver.nosuch 1\n", splash, 1},  // no panel about, still no such field
        {"button x\n", splash, 1},
        {"button\n", splash, 1},
        {"button a b\n", splash, 1},
        {"create objCat nan nan\n", arcade, 1},
        {"create objZombie2 1e308 0\n", arcade, 1},
        {"create objCassa 0 -inf\n", arcade, 1},
        {"set objCatapult.x 1e308\n", arcade, 1},
        {"set objCatapult.y nan\n", arcade, 1},
        {"set global.score infinity\n", arcade, 1},
        {"pointer nan 10\n", arcade, 1},
        {"pointer 10 1e39\n", arcade, 1},
        {"stick inf 0\n", arcade, 1},
        {"stick 0 -3.5e38\n", arcade, 1},
        {"create objCat 1e400 0\n", arcade, 1},
        {"frames 1e30\n", arcade, 1},
        {"set #1e30.x 1\n", arcade, 1},
        {"set objLife.life 1e38\n", arcade, 1},
        {"set objLife.life -555555555555555555555555555554\n", arcade, 1},  // whole-number fields, found by the fuzzer
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        DriverRun r = drive(c.script, c.flags);
        EXPECT_EQ(r.status, 2) << r.err;
        EXPECT_NE(r.err.find("error: line " + std::to_string(c.line) + ": "), std::string::npos) << r.err;
    }
    DriverRun ok = drive("create objCat 3e38 -3e38\nframes 2\n", arcade);
    EXPECT_EQ(ok.status, 0) << "within the floats the line runs: " << ok.err;
}

TEST(Driver, TheSeedDecidesTheRunAndTheLargestIsTheSameAsMinusOne) {
    // Through the splash into the arcade room, whose clouds draw from the seed; one frame of the
    // splash is enough to tell two seeds apart.
    const char* const intoTheArcade = "frames 330\ndump\n";
    const char* const firstFrame = "frames 1\ndump\n";
    struct Case {
        const char* name;
        const char* script;
        const char* seedA;
        const char* seedB;
        bool same;
    };
    const Case cases[] = {
        {"the same seed, the same run", intoTheArcade, "5", "5", true},
        {"another seed, another run", intoTheArcade, "5", "6", false},
        {"the largest seed is -1", firstFrame, "18446744073709551615", "-1", true},
        {"the largest seed is taken, not dropped", firstFrame, "18446744073709551615", "2", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DriverRun a = drive(c.script, std::string("--seed ") + c.seedA);
        DriverRun b = drive(c.script, std::string("--seed ") + c.seedB);
        ASSERT_EQ(a.status, 0) << a.err;
        ASSERT_EQ(b.status, 0) << b.err;
        ASSERT_FALSE(a.lines.empty());
        if (c.same) EXPECT_EQ(a.text, b.text);
        else EXPECT_NE(a.lines, b.lines);
    }
}

TEST(Driver, CreatesStopAtTwentyThousandEntitiesAndLinesAtSixtyFourKiB) {
    // the world holds a few dozen entities of the room already; the create that would make it
    // 20,001 is the line's error, and nothing after it runs
    std::string creates;
    for (int i = 0; i < 20000; ++i) creates += "create objTrackDot 10 10\n";
    DriverRun r = drive(creates + "dump\n", "--room roomArcade");
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(r.lines.empty());
    const size_t at = r.err.find("error: line ");
    ASSERT_NE(at, std::string::npos) << r.err;
    const int line = std::atoi(r.err.c_str() + at + 12);
    EXPECT_GT(line, 19900);
    EXPECT_LT(line, 20000);
    EXPECT_NE(r.err.find("past 20000 entities"), std::string::npos) << r.err;

    const struct { std::string script; int status; const char* says; } lines[] = {
        {"# " + std::string(64 * 1024 - 2, 'x') + "\ndump\n", 0, ""},  // exactly 64 KiB: a line
        {"# " + std::string(64 * 1024 - 1, 'x') + "\ndump\n", 2, "error: line 1: a line over 65536 bytes"},
        {"dump\ntype " + std::string(1 << 20, 'y'), 2, "error: line 2: a line over 65536 bytes"},  // no newline at all
    };
    for (const auto& c : lines) {
        SCOPED_TRACE(c.script.size());
        DriverRun l = drive(c.script, "--room roomArcade");
        EXPECT_EQ(l.status, c.status) << l.err;
        EXPECT_NE(l.err.find(c.says), std::string::npos) << l.err;
        EXPECT_EQ(l.lines.size(), c.status == 0 ? 1u : c.script.compare(0, 4, "dump") == 0 ? 1u : 0u);
    }
}

TEST(Driver, APasswordInTheEndpointIsNotPrinted) {
    DriverRun r = drive("frames 1\nevents\n", "--room roomArcade --endpoint http://player:s3cret@127.0.0.1:9/zul/api");
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_FALSE(r.lines.at(0)["requests"].empty());
    for (const auto& q : r.lines[0]["requests"])
        EXPECT_EQ(q["url"], "http://player:(hidden)@127.0.0.1:9/zul/api");
    EXPECT_EQ(r.err.find("s3cret"), std::string::npos) << r.err;
}

TEST(Driver, ALineOfOtherBlanksIsBlank) {
    // found by the fuzzer: the words of "\v" are none, and the command was read from an empty list
    DriverRun r = drive("\v\nframes 1\n\f \t\nkey\v\f\n", "--room roomArcade");
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_NE(r.err.find("error: line 4: wrong number of arguments to key"), std::string::npos) << r.err;
    DriverRun ok = drive("\v\n\f\nframes 1\n", "--room roomArcade");
    EXPECT_EQ(ok.status, 0) << ok.err;
}

TEST(Driver, BadFlagsSayWhatIsWrongWithTheUsageAndExitTwo) {
    const char* flags[] = {"--seed 12abc",         "--fps 60x",          "--fps 0",          "--platform 6x",
                           "--display 1080x1920x", "--display 0x5",      "--date 2014-05-23x", "--date 2014-02-30",
                           "--date 14-5-23",       "--room roomNowhere", "--network maybe",  "--http nope",
                           "--bogus",              "--seed",             "--script /nonexistent/gv-script",
                           // below one frame a second a frame sleeps for minutes (or 10^15 µs)
                           "--fps 0.05", "--fps 1e-9", "--fps 1e-300", "--fps 0.999", "--fps 1000.5",
                           "--display 100001x10",  "--display 10x999999", "--seed 18446744073709551616",
                           "--seed -9223372036854775809", "--script /tmp"};  // a directory reads as nothing
    for (const char* f : flags) {
        SCOPED_TRACE(f);
        DriverRun r = drive("dump\n", f);
        EXPECT_EQ(r.status, 2);
        EXPECT_TRUE(r.lines.empty()) << "nothing runs";
        const std::string first = r.err.substr(0, r.err.find('\n'));
        const std::string flag = std::string(f).substr(0, std::string(f).find(' '));
        EXPECT_NE(first.find(flag), std::string::npos) << "the first line names the flag: " << first;
        EXPECT_NE(r.err.find("usage: gravanta"), std::string::npos) << r.err;
    }
    const char* good[] = {"--seed 0", "--platform -1", "--date 2016-02-29", "--fps 30", "--display 640x960",
                          "--room roomArcade", "--fps 1", "--fps 1000", "--display 100000x100000",
                          "--seed 18446744073709551615", "--seed -9223372036854775808"};
    for (const char* f : good) {
        SCOPED_TRACE(f);
        DriverRun r = drive("dump\n", f);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.lines.size(), 1u);
    }
}

/// The usage, as printed after a bad flag: the flags' lines, then the script commands'.
struct Usage {
    std::vector<std::string> flags, commands;
};
Usage readUsage() {
    DriverRun r = drive("", "--bogus");
    Usage u;
    std::istringstream is(r.err);
    bool commands = false;
    for (std::string line; std::getline(is, line);) {
        if (line.rfind("script commands", 0) == 0) commands = true;
        if (line.rfind("  ", 0) != 0) continue;
        std::istringstream words(line);
        for (std::string w; words >> w;) {
            if (commands) {
                u.commands.push_back(line.substr(2));
                break;
            }
            const size_t at = w.find("--");
            if (at == std::string::npos || w.size() < at + 3 || !std::isalpha(static_cast<unsigned char>(w[at + 2])))
                continue;
            std::string flag = w.substr(at);
            flag.erase(std::find_if(flag.begin() + 2, flag.end(), [](char c) { return !std::isalnum(c) && c != '-'; }),
                       flag.end());
            if (std::find(u.flags.begin(), u.flags.end(), flag) == u.flags.end()) u.flags.push_back(flag);
        }
    }
    return u;
}

TEST(Driver, TheUsageNamesEveryFlagAndCommandThatIsTakenAndOnlyThose) {
    const Usage u = readUsage();
    for (const char* f : {"--room", "--fps", "--seed", "--frames", "--screenshot", "--script", "--network", "--http",
                          "--replay", "--record", "--endpoint", "--version", "--build-identity"})
        EXPECT_NE(std::find(u.flags.begin(), u.flags.end(), f), u.flags.end()) << f;
    for (const std::string& f : u.flags) {
        if (f == "--version" || f == "--build-identity") continue;  // print a line, not a run
        SCOPED_TRACE(f);
        // last on the line: a flag that takes a value says it needs one; none is unknown
        DriverRun r = drive("quit\n", f);
        EXPECT_EQ(r.err.find("unknown option"), std::string::npos) << r.err;
        if (r.status != 0) EXPECT_NE(r.err.find(f + " needs a value"), std::string::npos) << r.err;
    }
    ASSERT_EQ(u.commands.size(), 21u) << "every command of the script, one a line";
    for (const std::string& usage : u.commands) {
        SCOPED_TRACE(usage);
        std::istringstream is(usage);
        std::vector<std::string> w;
        for (std::string x; is >> x;) w.push_back(x);
        // a command shown with a fixed count of words refuses one more
        const bool restOfLine = w.back() == "TEXT" || w.back() == "[TEXT]" || w.back() == "VALUE";
        if (restOfLine) continue;
        std::string line = w[0];
        for (size_t i = 1; i <= w.size(); ++i) line += " 1";
        DriverRun r = drive(line + "\n", "--room roomArcade");
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find("error: line 1: wrong number of arguments to " + w[0]), std::string::npos) << r.err;
    }
    DriverRun r = drive("reply\nquit\n");
    EXPECT_NE(r.err.find("error: line 1: reply needs a status"), std::string::npos) << r.err;
    r = drive("answer 1\nquit\n");
    EXPECT_NE(r.err.find("error: line 1: answer needs an id and a result"), std::string::npos) << r.err;
    r = drive("set global.score\nquit\n");
    EXPECT_NE(r.err.find("error: line 1: set needs a target and a value"), std::string::npos) << r.err;
}

TEST(Driver, SetReachesEveryKindBelowABaseKind) {
    // objZombie is the base of the three zombie kinds and is never made itself.
    const std::string make = "create objZombie1 100 300\ncreate objZombie2 500 300\nframes 1\n";
    DriverRun r = drive(make + "set objZombie.x 250\nset objCloud.s 2\ndump\n", "--room roomArcade");
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(r.lines.size(), 1u);
    int zombies = 0, clouds = 0;
    long zombieId = 0;
    for (const auto& e : r.lines[0]["entities"]) {
        const auto& kinds = e["kinds"];
        if (std::find(kinds.begin(), kinds.end(), "objZombie") != kinds.end()) {
            ++zombies;
            EXPECT_EQ(e["x"], 250) << "the body moved with it";
            zombieId = e["id"];
        }
        if (std::find(kinds.begin(), kinds.end(), "objCloud") != kinds.end()) {
            ++clouds;
            EXPECT_EQ(e["fields"]["s"], 2) << e["kind"];
        }
    }
    EXPECT_EQ(zombies, 2);
    EXPECT_EQ(clouds, 6) << "front and back clouds";

    // A body set by id keeps its new place through the next physics step.
    DriverRun m = drive(make + "set #" + std::to_string(zombieId) + ".x 400\nframes 1\ndump\n", "--room roomArcade");
    ASSERT_EQ(m.status, 0) << m.err;
    for (const auto& e : m.lines[0]["entities"])
        if (e["id"] == zombieId) EXPECT_NEAR(e["x"].get<double>(), 400, 5);

    DriverRun c = drive("create objZombie 100 100\n", "--room roomArcade");
    EXPECT_EQ(c.status, 2);
    EXPECT_NE(c.err.find("error: line 1: "), std::string::npos) << c.err;
}

TEST(Driver, F1AndBackEndTheProgramInTheFrameAfterTheCommandAndPrintQuit) {
    // F1, and Back on the home screen or the splash (the gamepad's B is Back), end the program
    // in the frame after the command, and nothing after it runs.
    struct Case {
        const char* name;
        const char* script;
        const char* flags;
        int quitFrame;  ///< 0: the program goes on
    };
    const Case cases[] = {
        {"F1 on the home screen", "frames 3\nkey f1\nframes 5\ndump\n", "--room roomArcade", 4},
        {"the gamepad's B on the home screen", "frames 3\nbutton b\nframes 5\ndump\n", "--room roomArcade", 4},
        {"A and the D-pad end nothing", "frames 3\nbutton a\nbutton dpad_up\nframes 5\ndump\n", "--room roomArcade", 0},
        {"Back on the splash", "frames 2\nkey back\nframes 5\n", "", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DriverRun r = drive(c.script, c.flags);
        ASSERT_EQ(r.status, 0) << r.err;
        ASSERT_EQ(r.lines.size(), 1u);
        if (c.quitFrame) {
            EXPECT_EQ(r.lines[0]["quit"], true);
            EXPECT_EQ(r.lines[0]["frame"], c.quitFrame);
        } else {
            EXPECT_FALSE(r.lines[0].contains("quit"));
            EXPECT_EQ(r.lines[0]["frame"], 8) << "the dump after the last frames";
        }
    }
}

TEST(Driver, EveryHomeButtonOpensItsWindowAndCloseOrBackClosesIt) {
    struct Case { const char* window; const char* mode; int y; bool byBack; };
    const Case cases[] = {{"Windows_User", "user", 380, false}, {"Windows_Leaderboard", "leaderboard", 490, true},
                          {"Windows_Option", "option", 700, false}, {"Windows_Zul", "credits", 810, true}};
    std::string script = "frames 240\n";
    for (const Case& c : cases) {
        script += "pointer 65 " + std::to_string(c.y) + "\npress\nframes 1\nrelease\nframes 40\ndump\n";
        // the close button lies at the window's top right
        script += c.byBack ? "key back\nframes 1\n" : "pointer 580 240\npress\nframes 1\nrelease\nframes 1\n";
        script += "dump\nframes 45\ndump\n";
    }
    DriverRun r = drive(script, "--room roomArcade");
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(r.lines.size(), 12u);
    auto look = [](const nlohmann::json& d, const char* window, std::string& status, std::string& mode, int& off) {
        for (const auto& e : d["entities"]) {
            if (e["kind"] == window) status = e["fields"]["status"];
            if (e["kind"] == "objControl") mode = e["fields"]["game"];
            if (e["kind"] == "objCatapult") off = e["fields"]["gameover"];
        }
    };
    for (size_t i = 0; i < 4; ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.window);
        std::string status, mode;
        int off = -1;
        look(r.lines[3 * i], c.window, status, mode, off);
        EXPECT_EQ(status, "open");
        EXPECT_EQ(mode, c.mode);
        EXPECT_EQ(off, 1);
        look(r.lines[3 * i + 1], c.window, status, mode, off);
        EXPECT_EQ(status, "closed");
        EXPECT_EQ(mode, c.mode);
        EXPECT_EQ(off, 0);
        look(r.lines[3 * i + 2], c.window, status, mode, off);
        EXPECT_EQ(mode, "home");
    }
}

TEST(Driver, DumpListsTheLeaderboardRowsAndSetRefusesAList) {
    DriverRun r = drive("frames 240\npointer 65 490\npress\nframes 1\nrelease\nframes 5\n"
                        "reply 200 {\"size\": 1, \"nickname0\": \"ada\", \"score0\": 120}\nframes 1\ndump\n",
                        "--room roomArcade");
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(r.lines.size(), 1u);
    nlohmann::json board;
    for (const auto& e : r.lines[0]["entities"])
        if (e["kind"] == "Windows_Leaderboard") board = e["fields"];
    ASSERT_EQ(board["username"].size(), 10u);
    EXPECT_EQ(board["username"][0], "ada");
    EXPECT_EQ(board["username"][9], "Unknow");
    EXPECT_EQ(board["scores"][0], "120") << "the reader's text";
    EXPECT_EQ(board["scores"][1], 0) << "still the number it started as";
    DriverRun bad = drive("set Windows_Leaderboard.scores 3\n", "--room roomArcade");
    EXPECT_EQ(bad.status, 2);
    EXPECT_NE(bad.err.find("is a list"), std::string::npos) << bad.err;
}

TEST(Driver, AFocusedTextBoxTakesTypingAndBackspace) {
    // A box off the playfield, where nothing else lies; a release on it gives it the focus. Out of
    // the home screen's mode, so that Backspace, the Back key, does not end the program.
    DriverRun r = drive("set objControl.game \"ingame\"\ncreate Textbox_Base 2000 2000\nset Textbox_Base.protected 1\npointer 2100 2030\n"
                        "type ab\nframes 3\npress\nframes 1\nrelease\nframes 1\ntype Hi there\nframes 9\n"
                        "key back\nframes 2\ndump\ndrawn\n",
                        "--room roomArcade");
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(r.lines.size(), 2u);
    std::string text;
    int active = -1;
    for (const auto& e : r.lines[0]["entities"])
        if (e["kind"] == "Textbox_Base") {
            text = e["fields"]["text"];
            active = e["fields"]["active"];
        }
    EXPECT_EQ(active, 1);
    EXPECT_EQ(text, "Hi ther") << "typing before the focus is lost, Backspace removes one";
    bool masked = false;
    for (const auto& c : r.lines[1]["calls"]) masked = masked || (c["op"] == "text" && c["text"] == "*******");
    EXPECT_TRUE(masked);
}

TEST(Driver, SetAndFileAndEvents) {
    DriverRun r = drive(
        "file gravsave.dat\nset global.position \"12\"\nset global.score 7\nframes 1\ndump\nevents\nevents\n",
        "--room roomArcade");
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(r.lines.size(), 4u);
    EXPECT_TRUE(r.lines[0].is_null());
    EXPECT_EQ(r.lines[1]["globals"]["position"], "12");
    EXPECT_EQ(r.lines[1]["globals"]["score"], 7);
    EXPECT_EQ(r.lines[2]["rooms"], nlohmann::json::array({"roomArcade"}));
    EXPECT_EQ(r.lines[2]["sounds"][0]["cue"], "sndBackground");
    EXPECT_TRUE(r.lines[3]["rooms"].empty()) << "events forgets what it printed";
}

TEST(Driver, TheFirstRoomIsTheSplashUnlessTheArcadeRoomIsAskedFor) {
    DriverRun r = drive("dump\nframes 299\ndump\nevents\nframes 1\ndump\nevents\n");
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(r.lines.size(), 5u);
    EXPECT_EQ(r.lines[0]["room"], "roomLogo");
    EXPECT_EQ(r.lines[0]["frame"], 0);
    EXPECT_EQ(r.lines[1]["room"], "roomLogo");
    EXPECT_EQ(r.lines[2]["rooms"], nlohmann::json::array({"roomLogo"}));
    EXPECT_EQ(r.lines[2]["sounds"][0]["cue"], "snd_logo");
    EXPECT_EQ(r.lines[3]["room"], "roomArcade") << "after 5 seconds at 60 frames a second";
    EXPECT_EQ(r.lines[4]["rooms"], nlohmann::json::array({"roomArcade"}));
    EXPECT_EQ(r.lines[4]["sounds"][0]["cue"], "sndBackground");

    DriverRun a = drive("dump\n", "--room roomArcade");
    ASSERT_EQ(a.status, 0) << a.err;
    EXPECT_EQ(a.lines[0]["room"], "roomArcade");
}

TEST(Driver, SetValuesAreSeparatedByAnyBlanks) {
    // objGameOver: no panel about, so there is nothing to set, which is no error
    DriverRun r = drive("set global.score 7 \nset\tglobal.combo\t3\nset global.username  \"a b\" \n"
                        "set objGameOver.x 5\ndump\n");
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(r.lines.size(), 1u);
    EXPECT_EQ(r.lines[0]["globals"]["score"], 7);
    EXPECT_EQ(r.lines[0]["globals"]["combo"], 3);
    EXPECT_EQ(r.lines[0]["globals"]["username"], "a b");
}

TEST(Driver, EveryPrintedKeyIsThereWithItsType) {
    DriverRun r = drive("set objCatapult.loadedCat 1\ndump\nevents\n", "--room roomArcade");
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(r.lines.size(), 2u);
    bool catapult = false;
    for (const auto& e : r.lines[0]["entities"])
        if (e["kind"] == "objCatapult") {
            catapult = true;
            EXPECT_TRUE(e["fields"]["loadedCat"].is_null()) << "a handle to no entity is null";
        }
    EXPECT_TRUE(catapult);
    const auto& ev = r.lines[1];
    ASSERT_FALSE(ev["sounds"].empty());
    for (const auto& snd : ev["sounds"])
        for (const char* k : {"cue", "positioned", "x", "y", "priority", "loop", "gain"})
            EXPECT_TRUE(snd.contains(k)) << k << " in " << snd.dump();
    const auto& music = ev["sounds"][0];
    EXPECT_EQ(music["cue"], "sndBackground");
    EXPECT_EQ(music["positioned"], false);
    EXPECT_TRUE(music["x"].is_null() && music["y"].is_null()) << "a plain sound has no place";
    EXPECT_EQ(music["gain"], 0.5);
    for (const char* k : {"stopped", "requests", "dialogs", "messages", "urls", "particles", "log", "rooms", "files",
                          "tiles"})
        EXPECT_TRUE(ev[k].is_array()) << k;
    for (const char* k : {"paused", "resumed", "stopped_all", "frame"}) EXPECT_TRUE(ev[k].is_number_integer()) << k;
}

TEST(Driver, TheEndpointIsTheFlagsElseTheEnvironmentsElseTheDefault) {
    // The online client asks the service for the guest's score at start: its request shows
    // where the settings send it.
    auto firstUrl = [](const std::string& flags) {
        DriverRun r = drive("frames 200\nevents\n", "--room roomArcade " + flags);
        EXPECT_EQ(r.status, 0) << r.err;
        if (r.lines.size() != 1 || r.lines[0]["requests"].empty()) return std::string("none");
        return r.lines[0]["requests"][0]["url"].get<std::string>();
    };
    const char* saved = std::getenv("GRAVANTA_ENDPOINT");
    const std::string keep = saved ? saved : "";
    unsetenv("GRAVANTA_ENDPOINT");
    EXPECT_EQ(firstUrl(""), "http://127.0.0.1:8787/zul.php") << "the default";
    setenv("GRAVANTA_ENDPOINT", "", 1);
    EXPECT_EQ(firstUrl(""), "http://127.0.0.1:8787/zul.php") << "an empty variable is none";
    setenv("GRAVANTA_ENDPOINT", "http://env.example/zul.php", 1);
    EXPECT_EQ(firstUrl(""), "http://env.example/zul.php") << "the environment's";
    EXPECT_EQ(firstUrl("--endpoint http://flag.example/zul.php"), "http://flag.example/zul.php") << "the flag wins";
    if (saved) setenv("GRAVANTA_ENDPOINT", keep.c_str(), 1);
    else unsetenv("GRAVANTA_ENDPOINT");
}

}  // namespace
