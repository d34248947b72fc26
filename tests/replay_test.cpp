// tests/replay_test.cpp: a scripted headless run recorded, then replayed with no screen, reaches
// the same frame, score and final dump at R = 30, 60 and 120; the recording holds no secret and
// the replay touches no protected file; a file that is not a whole replay of this game is a
// clear error with status 2; the window's recordings are kept to the last 20.
#include "app/identity.hpp"
#include "app/options.hpp"
#include "app/replay.hpp"
#include "app/run.hpp"
#include "engine/assets.hpp"
#include "engine/kvfile.hpp"
#include "platform/headless/driver.hpp"
#include "platform/headless/headless.hpp"
#include "platform/replay/format.hpp"
#include "tests/drive.hpp"
#include "tests/temp_dir.hpp"
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <malloc.h>
#include <nlohmann/json.hpp>
#include <sstream>

namespace gv::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

void writeBytes(const fs::path& p, const std::string& b) { std::ofstream(p, std::ios::binary) << b; }

/// The lines printed to standard output while `run` runs, and its status.
struct Printed {
    int status = -1;
    std::vector<json> lines;
};
template <class F> Printed capture(F run) {
    Printed p;
    testing::internal::CaptureStdout();
    p.status = run();
    std::istringstream is(testing::internal::GetCapturedStdout());
    for (std::string line; std::getline(is, line);)
        if (!line.empty()) p.lines.push_back(json::parse(line));
    return p;
}

/// The run at R: the logo shot, a crate broken, zombies hit in combos, the login dialog answered
/// and its reply (a token and a password the service gave), the password asked for again, then
/// no more shots: the game is over.
std::string scriptedRun(double R) {
    std::ostringstream s;
    auto wait = [&](double seconds) { s << "frames " << std::max(1L, std::lround(seconds * R)) << "\n"; };
    auto shoot = [&](double dx, double dy) {
        s << "pointer 320 890\npress\nframes 2\npointer " << 320 + dx << " " << 890 + dy << "\nframes 5\nrelease\n";
    };
    wait(2);
    shoot(0, 150);
    wait(1);
    s << "create objCassa 320 150\nframes 1\n";
    shoot(0, 180);
    wait(1.5);
    for (int k = 0; k < 3; ++k) {
        s << "create objZombie2 320 600\ncreate objZombie3 330 450\ncreate objZombie2 310 300\nframes 1\n";
        shoot(-10 * k, 180);
        wait(1.5);
    }
    s << "create obj_zul_login 0 0\nframes 1\n"
         "answer 1 ok player7 hunter2pass\nframes 2\n"
         "reply 200 {\"login\": \"true\", \"token\": \"tok-5ecret-77\", \"password\": \"hunter2pass\"}\n"
         "frames 2\ncreate obj_zul_relogin 0 0\nframes 1\nanswer 2 ok relog1npw\nframes 2\n"
         "create obj_zul_register 0 0\nframes 1\nanswer 3 ok newname7\nframes 1\nanswer 4 ok mail7@example.org\nframes 2\n";
    s << "type hi\nkey space\nstick 0.5 -0.25\nbutton a\nframes 3\nstick 0 0\n";
    wait(40);
    // the game over's panel is up: going away and back pauses nothing
    s << "background on\nframes 2\nbackground off\nframes 2\ndump\n";
    return s.str();
}

/// The dump without the identity's secrets (the password and token, the password typed into the
/// login dialog, the e-mail given to register), which a replay holds only as placeholders.
json withoutSecrets(json dump) {
    for (const char* k : {"password", "token", "p", "registeremail"}) dump["globals"].erase(k);
    return dump;
}

class Replays : public ::testing::Test {
protected:
    TempDir dir;
    /// Records `script` headless at R into `file`; the printed lines.
    Printed record(const std::string& script, double R, const fs::path& file, const std::string& dataDir = "") {
        writeBytes(dir.path / "script.txt", script);
        app::Options o;
        o.mode = app::Options::Mode::Headless;
        o.script = (dir.path / "script.txt").string();
        o.fps = R;
        o.room = "roomArcade";
        o.record = file.string();
        o.dataDir = dataDir;
        return capture([&] { return app::runHeadless(o); });
    }
    /// Replays `file` headless, then dumps the world as the replay left it.
    Printed replay(const fs::path& file, const std::string& dataDir = "") {
        writeBytes(dir.path / "dump.txt", "dump\n");
        app::Options o;
        o.mode = app::Options::Mode::Headless;
        o.replay = file.string();
        o.dataDir = dataDir;
        return capture([&] {
            return app::replayHeadless(o, [&](HeadlessPlatform& p, World& w) {
                DriverOptions d;
                d.script = (dir.path / "dump.txt").string();
                runDriver(d, p, w);
            });
        });
    }
};

TEST_F(Replays, ARecordedRunReplaysToTheSameFrameScoreAndFinalDumpAtEveryRate) {
    for (double R : {30.0, 60.0, 120.0}) {
        SCOPED_TRACE("R = " + std::to_string(static_cast<int>(R)));
        const fs::path file = dir.path / ("run" + std::to_string(static_cast<int>(R)) + ".gvr");
        Printed rec = record(scriptedRun(R), R, file);
        ASSERT_EQ(rec.status, 0);
        ASSERT_EQ(rec.lines.size(), 1u);
        const json& played = rec.lines[0];
        // The run did what it is for.
        bool over = false;
        for (const auto& e : played["entities"]) over = over || e["kind"] == "objGameOver";
        EXPECT_TRUE(over) << "the run ended in a game over";
        EXPECT_GT(played["globals"]["bestscore"].get<double>(), 0) << "shots hit";
        EXPECT_EQ(played["globals"]["token"], "tok-5ecret-77") << "the reply was taken";

        Printed rep = replay(file);
        ASSERT_EQ(rep.status, 0);
        ASSERT_EQ(rep.lines.size(), 2u);
        const json& line = rep.lines[0];
        EXPECT_EQ(line, (json{{"replay", true}, {"frame", played["frame"]}, {"score", played["globals"]["score"]}}));
        const json& replayed = rep.lines[1];
        EXPECT_TRUE(withoutSecrets(replayed) == withoutSecrets(played))
            << "the final state differs: " << json::diff(withoutSecrets(played), withoutSecrets(replayed)).dump();
        EXPECT_EQ(replayed["globals"]["token"], "(hidden)");

        const std::string bytes = bytesOf(file);
        for (const char* secret : {"tok-5ecret-77", "hunter2pass", "relog1npw", "mail7@example.org"})
            EXPECT_EQ(bytes.find(secret), std::string::npos) << secret << " is in the recording";
        EXPECT_NE(bytes.find("player7"), std::string::npos) << "the user name is no secret";
        EXPECT_NE(bytes.find("newname7"), std::string::npos) << "nor is the one chosen to register";
    }
}

// A recording names the build that made it by how it plays: the identity the program prints for
// its fixed run, taken from the cache only when the cache was made for this very program file.
TEST_F(Replays, TheHeaderKeepsTheIdentityOfTheBuildThatRecorded) {
    auto printed = [] {
        std::FILE* p = popen((std::string(GRAVANTA_BINARY) + " --build-identity 2>/dev/null").c_str(), "r");
        char buf[64] = {};
        const size_t n = std::fread(buf, 1, sizeof buf - 1, p);
        const int st = pclose(p);
        return WIFEXITED(st) && WEXITSTATUS(st) == 0 ? std::string(buf, n) : std::string("(failed)");
    };
    std::string identity = printed();
    ASSERT_EQ(identity.size(), 17u) << identity;
    EXPECT_EQ(identity.back(), '\n');
    identity.pop_back();
    EXPECT_EQ(identity.find_first_not_of("0123456789abcdef"), std::string::npos) << identity;
    EXPECT_EQ(printed(), identity + "\n") << "the fixed run comes out the same every time";

    const fs::path cacheHome = dir.path / "cache", cache = cacheHome / "gravanta" / "build-identity";
    const char* wasCache = std::getenv("XDG_CACHE_HOME");
    const std::string keptCache = wasCache ? wasCache : "";
    ::setenv("XDG_CACHE_HOME", cacheHome.c_str(), 1);
    app::setProgramPath(GRAVANTA_BINARY);
    auto headerOf = [&](const char* name) {
        const fs::path file = dir.path / name;
        EXPECT_EQ(record("frames 3\n", 60, file).status, 0);
        std::string why;
        auto r = replay::readReplay(file.string(), why);
        EXPECT_TRUE(r) << why;
        return r ? r->header.identity : std::string("(unreadable)");
    };
    EXPECT_EQ(headerOf("first.gvr"), identity) << "worked out by running the program";
    ASSERT_TRUE(fs::exists(cache));
    std::string stamp;
    std::getline(std::ifstream(cache), stamp);

    struct Case {
        const char* name;
        std::string stamp;  ///< what the cache says it was made for
        std::string want;
    };
    const Case cases[] = {
        {"the same program: the cache is taken", stamp, "00000000000000aa"},
        {"another program file: run again", stamp + "x", identity},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeBytes(cache, c.stamp + "\n00000000000000aa\n");
        EXPECT_EQ(headerOf("again.gvr"), c.want);
    }
    app::setProgramPath("");
    EXPECT_EQ(headerOf("none.gvr"), "") << "no program to ask: no identity, and no other program run as the game";
    if (wasCache) ::setenv("XDG_CACHE_HOME", keptCache.c_str(), 1);
    else ::unsetenv("XDG_CACHE_HOME");
}

// A launch's recording closes only at exit; a run that ends with a new best has the recording up
// to its game over kept as a whole replay of its own, which plays to that game over and its score.
TEST_F(Replays, ANewBestKeepsTheRecordingUpToItsGameOverAsAWholeReplay) {
    const fs::path data = dir.path / "data", full = dir.path / "full.gvr", cut = data / app::kBestReplayFile;
    fs::create_directories(data);
    Printed rec = record(scriptedRun(60), 60, full, data.string());
    ASSERT_EQ(rec.status, 0);
    ASSERT_EQ(rec.lines.size(), 1u);
    const double best = rec.lines[0]["globals"]["bestscore"].get<double>();
    ASSERT_GT(best, 0) << "the run set a best";
    ASSERT_TRUE(fs::exists(cut)) << "the best's replay is kept";

    std::string why;
    auto whole = replay::readReplay(full.string(), why);
    ASSERT_TRUE(whole) << why;
    auto closed = replay::readReplay(cut.string(), why);
    ASSERT_TRUE(closed) << why << ": the cut is a whole replay";
    EXPECT_LT(closed->frames, whole->frames) << "it ends at the game over, before the launch did";
    EXPECT_EQ(closed->header.seed, whole->header.seed);

    Printed played = replay(cut);
    ASSERT_EQ(played.status, 0);
    ASSERT_EQ(played.lines.size(), 2u);
    EXPECT_EQ(played.lines[0]["frame"], closed->frames);
    EXPECT_EQ(played.lines[0]["score"].get<double>(), best) << "it plays to the score it claims";
    EXPECT_EQ(played.lines[1]["globals"]["bestscore"].get<double>(), best);

    // A run with no new best keeps none.
    const fs::path quiet = dir.path / "quiet";
    fs::create_directories(quiet);
    ASSERT_EQ(record("frames 30\ndump\n", 60, dir.path / "q.gvr", quiet.string()).status, 0);
    EXPECT_FALSE(fs::exists(quiet / app::kBestReplayFile));
}

// A file manager opens a downloaded replay as `gravanta FILE.gvr`: played as --replay plays it.
TEST_F(Replays, AReplayNamedAloneIsPlayedAsReplayPlaysIt) {
    const fs::path file = dir.path / "Downloaded Best.GVR";
    ASSERT_EQ(record("frames 40\npointer 320 890\npress\nframes 2\nrelease\nframes 30\n", 60, file).status, 0);
    auto run = [](const std::string& args) {
        std::FILE* p = popen((std::string(GRAVANTA_BINARY) + " --headless " + args + " 2>/dev/null").c_str(), "r");
        std::string out;
        char buf[512];
        for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
        const int st = pclose(p);
        return std::make_pair(WIFEXITED(st) ? WEXITSTATUS(st) : -1, out);
    };
    const std::string quoted = "'" + file.string() + "'";
    const auto flag = run("--replay " + quoted), alone = run(quoted);
    EXPECT_EQ(flag.first, 0);
    EXPECT_EQ(alone, flag);
    EXPECT_NE(alone.second.find("\"replay\":true"), std::string::npos) << alone.second;

    struct Case {
        std::vector<const char*> argv;
        int status;          ///< what parseOptions returns
        std::string replay;  ///< and the replay it takes
    };
    const Case cases[] = {
        {{"gravanta", "run.gvr"}, -1, "run.gvr"},
        {{"gravanta", "/home/p/Downloads/Best Run.GVR"}, -1, "/home/p/Downloads/Best Run.GVR"},
        {{"gravanta", "--fps", "30", "run.gvr"}, -1, "run.gvr"},
        {{"gravanta", "--record", "out.gvr"}, -1, ""},  // a flag's value is the flag's
        {{"gravanta", "a.gvr", "b.gvr"}, 2, "a.gvr"},
        {{"gravanta", "--replay", "a.gvr", "b.gvr"}, 2, "a.gvr"},
        {{"gravanta", "notes.txt"}, 2, ""},
        {{"gravanta", ".gvr"}, 2, ""},
    };
    for (const Case& c : cases) {
        std::string name;
        for (const char* a : c.argv) name += std::string(a) + " ";
        SCOPED_TRACE(name);
        app::Options o;
        std::ostringstream out, err;
        EXPECT_EQ(app::parseOptions(static_cast<int>(c.argv.size()), c.argv.data(), o, out, err), c.status) << err.str();
        EXPECT_EQ(o.replay, c.replay);
    }
}

TEST_F(Replays, TheAccountFileIsRecordedWithoutItsSecretsAndTheReplayTouchesNoFile) {
    // A first launch logs in and so writes the account file with a password and a token.
    const fs::path data = dir.path / "data";
    ASSERT_EQ(record(scriptedRun(60), 60, dir.path / "first.gvr", data.string()).status, 0);
    ASSERT_EQ(KvDisk(data.string()).inspect("zul.dat").value_or(KVMap{})["token"], Value(std::string("tok-5ecret-77")));
    // That launch made a guest, and so a guest key: the recording notes that one was made, never
    // the key, and its replay makes none (it gives the placeholder).
    const Value key = KvDisk(data.string()).inspect("zul.dat").value_or(KVMap{})["guestkey"];
    ASSERT_TRUE(isText(key));
    ASSERT_EQ(asText(key).size(), 64u);
    EXPECT_EQ(bytesOf(dir.path / "first.gvr").find(asText(key)), std::string::npos);
    EXPECT_EQ(replay(dir.path / "first.gvr").status, 0);
    // The second launch reads it at game start.
    const fs::path file = dir.path / "second.gvr";
    Printed rec = record("frames 30\npointer 320 890\npress\nframes 2\nrelease\nframes 30\ndump\n", 60, file, data.string());
    ASSERT_EQ(rec.status, 0);
    EXPECT_EQ(rec.lines[0]["globals"]["token"], "tok-5ecret-77") << "the game read the real file";
    EXPECT_EQ(bytesOf(file).find("tok-5ecret-77"), std::string::npos);
    EXPECT_EQ(bytesOf(file).find("hunter2pass"), std::string::npos);
    EXPECT_EQ(bytesOf(file).find(asText(key)), std::string::npos) << "the key read from the file is hidden too";

    std::map<std::string, std::string> before;
    for (const auto& e : fs::directory_iterator(data)) before[e.path().filename()] = bytesOf(e.path());
    Printed rep = replay(file, data.string());
    ASSERT_EQ(rep.status, 0);
    EXPECT_EQ(rep.lines[1]["globals"]["token"], "(hidden)") << "the replay gave the recorded placeholder";
    EXPECT_TRUE(withoutSecrets(rep.lines[1]) == withoutSecrets(rec.lines[0]))
        << json::diff(withoutSecrets(rec.lines[0]), withoutSecrets(rep.lines[1])).dump();
    std::map<std::string, std::string> after;
    for (const auto& e : fs::directory_iterator(data)) after[e.path().filename()] = bytesOf(e.path());
    EXPECT_EQ(after, before) << "the replay wrote, moved or removed no file";
}

TEST_F(Replays, ALaunchThatMovesAnUnreadableFileAsideReplays) {
    // The date in the moved-aside file's name is the disk's own business, not a value the game
    // read: it is not recorded, so the replay, which moves nothing, asks for none.
    const fs::path data = dir.path / "data";
    ASSERT_EQ(record("frames 2\n", 60, dir.path / "first.gvr", data.string()).status, 0);
    writeBytes(data / "zul.dat", "not a sealed file");
    const fs::path file = dir.path / "aside.gvr";
    Printed rec = record("frames 30\ndump\n", 60, file, data.string());
    ASSERT_EQ(rec.status, 0);
    ASSERT_TRUE(fs::exists(data / "zul.dat.unreadable-2014-05-23")) << "the launch moved it aside";
    Printed rep = replay(file, data.string());
    ASSERT_EQ(rep.status, 0);
    EXPECT_TRUE(withoutSecrets(rep.lines[1]) == withoutSecrets(rec.lines[0]))
        << json::diff(withoutSecrets(rec.lines[0]), withoutSecrets(rep.lines[1])).dump();
}

TEST_F(Replays, AReplysSecretsAreHiddenWhateverJsonTypeTheGameReadsThemFrom) {
    // The client reads a member given as a JSON number as its decimal text, so a password or
    // token sent as a number is as much a secret as one sent as a string.
    struct Case {
        const char* what;
        const char* reply;
        const char* password;
        const char* token;
    };
    const Case cases[] = {
        {"strings", R"({"login":"true","password":"918273645","token":"564738291"})", "918273645", "564738291"},
        {"numbers", R"({"login":"true","password":918273645,"token":564738291})", "918273645", "564738291"},
        {"a whole number written as a real", R"({"login":"true","password":918273645.0,"token":5.64738291e8})",
         "918273645", "564738291"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path file = dir.path / "secret.gvr";
        Printed rec = record(std::string("frames 2\nreply 200 ") + c.reply + "\nframes 2\ndump\n", 60, file);
        ASSERT_EQ(rec.status, 0);
        ASSERT_EQ(rec.lines.size(), 1u);
        EXPECT_EQ(rec.lines[0]["globals"]["password"], c.password) << "the game took the reply";
        EXPECT_EQ(rec.lines[0]["globals"]["token"], c.token);
        const std::string bytes = bytesOf(file);
        EXPECT_EQ(bytes.find("918273645"), std::string::npos) << "the password is in the recording";
        EXPECT_EQ(bytes.find("564738291"), std::string::npos) << "the token is in the recording";
        EXPECT_EQ(bytes.find("5.64738291"), std::string::npos) << "the token is in the recording";
        Printed rep = replay(file);
        ASSERT_EQ(rep.status, 0);
        ASSERT_EQ(rep.lines.size(), 2u);
        EXPECT_EQ(rep.lines[1]["globals"]["token"], "(hidden)");
        EXPECT_TRUE(withoutSecrets(rep.lines[1]) == withoutSecrets(rec.lines[0]))
            << json::diff(withoutSecrets(rec.lines[0]), withoutSecrets(rep.lines[1])).dump();
    }
}

TEST_F(Replays, WhatIsTypedIntoAMaskedTextBoxIsRecordedAsStarsAndTheRestAsTyped) {
    // As a window types: each character's key goes down in the frame its character arrives.
    auto typeInto = [](int y, const std::string& text) {
        std::ostringstream s;
        s << "pointer 110 " << y + 10 << "\npress\nframes 1\nrelease\nframes 2\n";
        for (char c : text) s << "key " << c << "\ntype " << c << "\nframes 1\n";
        s << "frames 12\n";
        return s.str();
    };
    // The masked box is made first: `set` on the kind reaches only the boxes there are.
    const std::string password = "qz7kjx", plain = "visible1";  // no key in common
    const std::string script = "frames 10\ncreate Textbox_Base 100 500\nset Textbox_Base.protected 1\n"
                               "create Textbox_Base 100 300\nframes 1\n" +
                               typeInto(500, password) + "pointer 110 700\npress\nframes 1\nrelease\nframes 3\n" +
                               typeInto(300, plain) + "dump\n";
    auto texts = [](const json& dump) {
        std::map<int, std::string> t;  // by the box's place
        for (const auto& e : dump["entities"])
            if (e["kind"] == "Textbox_Base") t[e["y"].get<int>()] = e["fields"]["text"];
        return t;
    };
    const fs::path file = dir.path / "typed.gvr";
    Printed rec = record(script, 60, file);
    ASSERT_EQ(rec.status, 0);
    EXPECT_EQ(texts(rec.lines.at(0)), (std::map<int, std::string>{{300, plain}, {500, password}}))
        << "the game got what was typed";
    Printed rep = replay(file);
    ASSERT_EQ(rep.status, 0);
    EXPECT_EQ(texts(rep.lines.at(1)), (std::map<int, std::string>{{300, plain}, {500, "******"}}))
        << "the recording kept one star a character of the password, and the plain text as typed";
    auto withoutPassword = [](json dump) {
        for (auto& e : dump["entities"])
            if (e["kind"] == "Textbox_Base" && e["y"] == 500) e["fields"].erase("text");
        return dump;
    };
    EXPECT_TRUE(withoutPassword(rep.lines.at(1)) == withoutPassword(rec.lines.at(0)))
        << "all else plays the same: " << json::diff(withoutPassword(rec.lines.at(0)), withoutPassword(rep.lines.at(1))).dump();

    // Nor do the keys or the last character give the password away, though the plain text's do.
    std::string why;
    const auto r = replay::parseReplay(bytesOf(file), why);
    ASSERT_TRUE(r) << why;
    std::set<int> keys;
    std::set<std::string> lastChars;
    for (replay::Records rs(*r); rs.next() != replay::Tag::End;) {
        if (rs.next() != replay::Tag::Input) {
            rs.skip();
            continue;
        }
        const InputState& in = rs.input();
        for (const auto* set : {&in.keysDown, &in.keysPressed, &in.keysReleased}) keys.insert(set->begin(), set->end());
        lastChars.insert(in.lastChar);
    }
    auto code = [](char c) { return std::isdigit(static_cast<unsigned char>(c)) ? c : std::toupper(c); };
    for (char c : password) {
        EXPECT_EQ(keys.count(code(c)), 0u) << "the key " << c << " of the password is in the recording";
        EXPECT_EQ(lastChars.count(std::string(1, c)), 0u) << c << " of the password is in the recording";
    }
    for (char c : plain) EXPECT_EQ(keys.count(code(c)), 1u) << "the plain text's key " << c << " is kept";
}

TEST_F(Replays, ARecordingThatCannotBeWrittenIsTheRunsFailure) {
    // a full disk: /dev/full takes the file but no byte of it
    testing::internal::CaptureStderr();
    const Printed full = record("frames 30\n", 60, "/dev/full");
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(full.status, 1);
    EXPECT_NE(err.find("could not be written"), std::string::npos) << err;
    const Printed whole = record("frames 30\n", 60, dir.path / "whole.gvr");
    EXPECT_EQ(whole.status, 0);
}

TEST(ReplayWriter, ARecordingAtItsLimitEndsAtItsLastWholeFrameAndPlaysThere) {
    // frames of one small reply each, and frames whose replies outgrow the buffer on disk, so the
    // cut falls both in what is still buffered and in what was already written
    const struct { const char* what; std::size_t reply, perFrame, limit; } cases[] = {
        {"buffered", 100, 1, 4000},
        {"written", 40000, 3, 200000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const fs::path file = dir.path / "cut.gvr";
        replay::Writer w;
        w.setLimit(c.limit);
        ASSERT_TRUE(w.open(file.string(), replay::Header{1, 60, "roomArcade", "headless", "test"}));
        long id = 0;
        for (int f = 0; f < 100; ++f) {
            w.step(replay::Tag::Frame);
            for (std::size_t k = 0; k < c.perFrame; ++k) w.replies({HttpReply{++id, 200, std::string(c.reply, 'r')}});
        }
        w.finish();
        EXPECT_TRUE(w.cut());
        EXPECT_FALSE(w.failed());
        EXPECT_LE(fs::file_size(file), c.limit);
        std::string why;
        const auto r = replay::parseReplay(bytesOf(file), why);
        ASSERT_TRUE(r) << why;
        EXPECT_EQ(r->frames, w.frames());
        EXPECT_GT(r->frames, 0);
        EXPECT_LT(r->frames, 100);
        // every frame it holds is whole: its replies all there
        std::size_t replies = 0;
        for (replay::Records rs(*r); rs.next() != replay::Tag::End;)
            if (rs.next() == replay::Tag::Replies) replies += rs.replies().size();
            else rs.skip();
        EXPECT_EQ(replies, static_cast<std::size_t>(r->frames) * c.perFrame);
    }
}

TEST_F(Replays, AFileThatIsNotAWholeReplayOfThisGameIsAClearErrorWithStatusTwo) {
    const fs::path good = dir.path / "good.gvr";
    ASSERT_EQ(record("frames 20\npointer 320 890\npress\nframes 2\nrelease\nframes 20\n", 60, good).status, 0);
    const std::string bytes = bytesOf(good);
    ASSERT_GT(bytes.size(), 40u);
    std::string flipped = bytes;
    flipped[bytes.size() / 2] = static_cast<char>(flipped[bytes.size() / 2] ^ 0x5A);
    std::string newer = bytes;
    newer[8] = 9;
    // A whole file, checksum and all, whose stream the game does not ask for.
    const fs::path other = dir.path / "other.gvr";
    {
        replay::Writer w;
        ASSERT_TRUE(w.open(other.string(), replay::Header{1, 60, "roomArcade", "headless", "test"}));
        w.number(replay::Tag::DisplayW, 1);
        w.step(replay::Tag::Frame);
        w.finish();
    }
    struct Case {
        const char* what;
        std::string bytes;
        const char* says;
    };
    const Case cases[] = {
        {"a foreign file", "\x89PNG\r\n\x1a\n not a replay at all", "not a replay file"},
        {"an empty file", "", "not a replay file"},
        {"cut short", bytes.substr(0, bytes.size() / 2), "ends early"},
        {"one byte short", bytes.substr(0, bytes.size() - 1), "ends early"},
        {"a byte changed", flipped, "damaged"},
        {"a newer format", newer, "newer than this program reads"},
        {"another game's stream", bytesOf(other), "the game asked for"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path f = dir.path / "bad.gvr";
        writeBytes(f, c.bytes);
        DriverRun r = drive("", "--replay " + f.string());
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find("gravanta: " + f.string() + ": "), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_TRUE(r.lines.empty());
    }
    DriverRun missing = drive("", "--replay " + (dir.path / "none.gvr").string());
    EXPECT_EQ(missing.status, 2);
    EXPECT_NE(missing.err.find("cannot be read"), std::string::npos) << missing.err;
    // The good one plays, through the same door.
    DriverRun ok = drive("", "--replay " + good.string());
    ASSERT_EQ(ok.status, 0) << ok.err;
    EXPECT_EQ(ok.text.at(0), "{\"replay\":true,\"frame\":42,\"score\":0}");
}

/// A LEB128 number, as the file writes them.
void var(std::string& o, std::uint64_t v) {
    for (; v >= 0x80; v >>= 7) o.push_back(static_cast<char>((v & 0x7F) | 0x80));
    o.push_back(static_cast<char>(v));
}

/// A whole replay file (header, `records` as written, end record, checksum) of `frames` frames.
std::string replayOf(const std::string& records, long frames) {
    std::string head(8, '\0');
    head[0] = 1;  // seed 1
    const double fps = 60;
    head.append(reinterpret_cast<const char*>(&fps), 8);
    for (const std::string t : {"roomArcade", "headless", "test"}) {
        var(head, t.size());
        head += t;
    }
    std::string b = "GVREPLAY\x01";
    var(b, head.size());
    b += head + records + '\x7f';
    var(b, static_cast<std::uint64_t>(frames));
    const std::uint32_t crc = replay::crc32(0, b.data(), b.size());
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<char>((crc >> (8 * i)) & 0xFF));
    return b;
}

/// The bytes the heap holds now.
std::size_t heapInUse() {
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

TEST(ReplayReader, WhatAFileIsReadIntoStaysWithinASmallMultipleOfItsSize) {
    // Every input record names only what changed; a reader that kept each record's whole input
    // held, for each pointer move, a copy of every key down: a 64-key chord then 4,000 moves
    // made some 14 MB of a 76 KB file (of a few MB of file, gigabytes).
    std::string moves = "\x04\x04";  // keys down
    moves.push_back(64);
    for (int k = 0; k < 64; ++k) var(moves, 2 * (65 + k));  // 'A' on, zigzag-coded
    for (int i = 0; i < 4000; ++i) {
        moves += "\x04\x01";  // the pointer moved
        const double xy[2] = {static_cast<double>(i), 2.0 * i};
        moves.append(reinterpret_cast<const char*>(xy), sizeof xy);
        moves.push_back(1);  // a frame
    }
    // Records of one or two bytes: frames, the date read again, a file removed. A reader that
    // kept a 16-byte item for each, and a copy of each value, held 25 to 40 times the file.
    std::string small = "\x0e\x02\x02\x02";  // the date read
    for (int i = 0; i < 40000; ++i) small += std::string("\x01\x8e\x23\x00", 4);
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {{"pointer moves under a chord", replayOf(moves, 4000)}, {"one-byte records", replayOf(small, 40000)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::size_t before = heapInUse();
        std::string why;
        const auto r = replay::parseReplay(c.bytes, why);
        ASSERT_TRUE(r) << why;
        const std::size_t held = heapInUse() - before;
        EXPECT_LT(held, 2 * c.bytes.size()) << held << " bytes held for a file of " << c.bytes.size();
    }

    // The input each record stands for is still the whole state, applied record by record.
    std::string why;
    const auto r = replay::parseReplay(cases[0].bytes, why);
    ASSERT_TRUE(r) << why;
    InputState in;
    int inputs = 0;
    for (replay::Records rs(*r); rs.next() != replay::Tag::End;) {
        if (rs.next() != replay::Tag::Input) {
            rs.skip();
            continue;
        }
        in = rs.input();
        ++inputs;
    }
    EXPECT_EQ(inputs, 4001);
    EXPECT_EQ(in.keysDown.size(), 64u);
    EXPECT_EQ(in.pointerX, 3999);
    EXPECT_EQ(in.pointerY, 7998);
}

TEST(ReplayChecksum, IsTheStandardCrc32InOneCallOrPieceByPieceAtAnyAlignment) {
    // the check value of "123456789" and of a few lengths about the eight-byte steps
    const std::string nine = "123456789";
    EXPECT_EQ(replay::crc32(0, nine.data(), nine.size()), 0xCBF43926u);
    EXPECT_EQ(replay::crc32(0, nullptr, 0), 0u);
    std::string bytes(67, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 37 + 11);
    // a bit at a time, as the polynomial defines it
    auto bitwise = [](const char* p, std::size_t n) {
        std::uint32_t c = 0xFFFFFFFFu;
        for (std::size_t i = 0; i < n; ++i) {
            c ^= static_cast<unsigned char>(p[i]);
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        }
        return ~c;
    };
    for (std::size_t start : {0u, 1u, 3u, 7u})
        for (std::size_t len = 0; start + len <= bytes.size(); ++len) {
            const char* p = bytes.data() + start;
            ASSERT_EQ(replay::crc32(0, p, len), bitwise(p, len)) << start << "+" << len;
            const std::size_t cut = len / 3;
            ASSERT_EQ(replay::crc32(replay::crc32(0, p, cut), p + cut, len - cut), bitwise(p, len)) << start << "+" << len;
        }
}

TEST(ReplayReader, InputThatNoRecordingHoldsIsRefused) {
    struct Case {
        const char* what;
        std::string records;
        const char* says;
    };
    const Case cases[] = {
        {"an input record that changes nothing", std::string("\x04\x00", 2), "changes nothing"},
        {"a last character of 65 bytes", "\x04\x20\x41" + std::string(65, 'x'), "a text too long"},
        {"65 KiB typed in one frame", std::string("\x04\x40\x81\x80\x04") + std::string(65537, 'x'),
         "a text too long"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string why;
        EXPECT_FALSE(replay::parseReplay(replayOf(c.records, 0), why));
        EXPECT_NE(why.find(c.says), std::string::npos) << why;
    }
    // the largest accepted: one character of 64 bytes, 64 KiB typed
    std::string why;
    EXPECT_TRUE(replay::parseReplay(replayOf("\x04\x60\x40" + std::string(64, 'x') + "\x80\x80\x04" +
                                                 std::string(65536, 'y'), 0), why))
        << why;
}

/// The recordings kept in tests/replays, each with the line its replay printed when it was made.
std::vector<std::pair<std::string, std::string>> keptRecordings() {
    std::vector<std::pair<std::string, std::string>> out;
    std::ifstream in(std::string(GRAVANTA_RECORDINGS_DIR) + "/expected.txt");
    for (std::string name, line; in >> name && std::getline(in >> std::ws, line);) out.emplace_back(name, line);
    return out;
}

TEST(KeptRecordings, EachReadsAndReplaysToTheEndItWasRecordedWith) {
    const auto kept = keptRecordings();
    ASSERT_EQ(kept.size(), 3u) << "two headless runs and one in the window";
    for (const auto& [name, expected] : kept) {
        SCOPED_TRACE(name);
        const std::string path = std::string(GRAVANTA_RECORDINGS_DIR) + "/" + name;
        std::string why;
        auto r = replay::readReplay(path, why);
        ASSERT_TRUE(r) << why;
        EXPECT_EQ(r->frames, json::parse(expected)["frame"].get<long>());
        std::FILE* p = popen((std::string(GRAVANTA_BINARY) + " --headless --replay " + path + " 2>/dev/null").c_str(), "r");
        ASSERT_NE(p, nullptr);
        char buf[256] = {};
        std::string out;
        while (std::fgets(buf, sizeof buf, p)) out += buf;
        EXPECT_EQ(pclose(p), 0);
        EXPECT_EQ(out, expected + "\n");
    }
}

TEST(KeptRecordings, EachIsWrittenBackByteForByteRecordByRecord) {
    // Every record decoded and encoded again: the codec reads the format as the recordings have it,
    // and writes it as they hold it (a record or a value's layout changed shows as a differing byte).
    for (const auto& [name, expected] : keptRecordings()) {
        SCOPED_TRACE(name);
        const std::string path = std::string(GRAVANTA_RECORDINGS_DIR) + "/" + name;
        std::string why;
        const auto r = replay::readReplay(path, why);
        ASSERT_TRUE(r) << why;
        TempDir dir;
        const fs::path copy = dir.path / "copy.gvr";
        replay::Writer w;
        ASSERT_TRUE(w.open(copy.string(), r->header));
        int records = 0;
        for (replay::Records in(*r); in.next() != replay::Tag::End; ++records) w.copy(in);
        w.finish();
        EXPECT_GT(records, r->frames) << "more than frames alone";
        const std::string original = bytesOf(path), written = bytesOf(copy);
        ASSERT_EQ(written.size(), original.size());
        const auto differ = std::mismatch(original.begin(), original.end(), written.begin());
        EXPECT_TRUE(differ.first == original.end()) << "first differs at byte " << differ.first - original.begin();
    }
}

TEST(KeptRecordings, AReplayWithNoScreenKeepsOnlyItsLastFramesPictureAndEvents) {
    // Nobody sees the frames before the last of a replay with no screen: their pictures are not
    // kept, nor their sounds and rooms, which over a long replay grew without bound.
    app::Options o;
    o.mode = app::Options::Mode::Headless;
    o.replay = std::string(GRAVANTA_RECORDINGS_DIR) + "/headless-60.gvr";
    std::size_t drawn = 0, rooms = 0, sounds = 0;
    testing::internal::CaptureStdout();
    const int status = app::replayHeadless(o, [&](HeadlessPlatform& p, World&) {
        drawn = p.drawn().size();
        rooms = p.recorded().rooms.size();
        sounds = p.recorded().sounds.size();
    });
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(status, 0);
    EXPECT_GT(drawn, 10u) << "the last frame's picture is there to look at";
    EXPECT_EQ(rooms, 0u) << "the rooms entered were all entered before the last frame";
    EXPECT_LT(sounds, 3u) << "the sounds of the last frame alone";
}

TEST(WindowRecordings, TheDataDirectoryKeepsTheLastTwentyWithinTheirShareOfTheDisk) {
    // What is there before the next recording starts, and what is left of it: the oldest go,
    // and only as many as needed, with the new one at its largest.
    struct Case {
        const char* name;
        int recordings;
        std::uintmax_t bytes;  ///< each; sparse, so that they take no room
        bool notes;            ///< a file of the player's own beside them, never removed
        std::size_t left;
        const char* oldestLeft;
    };
    const Case cases[] = {
        {"twenty-five small ones", 25, 1, true, 20, "2020-01-01_00-00-06_1.gvr"},  // 19 and the notes
        {"five of 60 MiB", 5, 60u << 20, false, 3, "2020-01-01_00-00-02_1.gvr"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const fs::path replays = dir.path / "replays";
        fs::create_directories(replays);
        for (int i = 0; i < c.recordings; ++i) {
            char name[64];
            std::snprintf(name, sizeof name, "2020-01-01_00-00-%02d_1.gvr", i);
            writeBytes(replays / name, "x");
            fs::resize_file(replays / name, c.bytes);
        }
        if (c.notes) writeBytes(replays / "notes.txt", "kept: not a recording");
        const std::string next = app::newRecordingPath(dir.path.string());
        ASSERT_FALSE(next.empty());
        EXPECT_EQ(fs::path(next).parent_path(), replays);
        EXPECT_EQ(fs::path(next).extension(), ".gvr");
        EXPECT_FALSE(fs::exists(next));
        std::uintmax_t total = replay::kMaxFileBytes;
        std::vector<std::string> left;
        for (const auto& e : fs::directory_iterator(replays)) {
            total += fs::file_size(e.path());
            left.push_back(e.path().filename());
        }
        std::sort(left.begin(), left.end());
        EXPECT_LE(total, app::kKeptRecordingBytes) << "with the new one at its largest";
        ASSERT_EQ(left.size(), c.left);
        EXPECT_EQ(left.front(), c.oldestLeft) << "the oldest went";
        const std::size_t last = c.notes ? left.size() - 2 : left.size() - 1;
        EXPECT_GT(fs::path(next).filename().string(), left[last]) << "the new one sorts last";
        if (c.notes) EXPECT_EQ(left.back(), "notes.txt");
    }
}

}  // namespace
}  // namespace gv::test

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    gv::assets().load(GRAVANTA_ASSET_DIR);
    return RUN_ALL_TESTS();
}
