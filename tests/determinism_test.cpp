// tests/determinism_test.cpp: one whole scripted run (the logo shot, a crate, waves of zombies
// shot in combos, then a game over) at 30, 60 and 120 frames per second, each reduced to a hash of
// its final dump, and every cue it played checked against the cue table. Any change to how the
// game plays shows here; a change that is meant to change play records the new hashes and says
// why.
#include "frame/sound.hpp"
#include "tests/drive.hpp"
#include <cmath>
#include <cstdint>
#include <gtest/gtest.h>
#include <map>
#include <sstream>
#include <string>

namespace gv::test {
namespace {

/// The script of the run at R frames per second. Waits are written in seconds, so the run is the
/// same length of game time at every rate; a shot is a pull from the pivot (320, 890).
std::string wholeRun(double R) {
    std::ostringstream s;
    auto wait = [&](double seconds) { s << "frames " << std::max(1L, std::lround(seconds * R)) << "\n"; };
    auto shoot = [&](double dx, double dy) {
        s << "pointer 320 890\npress\nframes 2\npointer " << 320 + dx << " " << 890 + dy << "\nframes 5\nrelease\n";
    };
    wait(2);          // the logo has sunk in
    shoot(0, 150);    // straight up at the logo: the run starts
    wait(1);
    s << "create objCassa 320 150\nframes 1\n";
    shoot(0, 180);    // the crate, for a life
    wait(1.5);
    for (int k = 0; k < 5; ++k) {
        // three zombies in the line of fire: one flight, three hits
        s << "create objZombie2 320 600\ncreate objZombie3 330 450\ncreate objZombie2 310 300\nframes 1\n";
        shoot(-10 * k, 180);
        wait(1.5);
    }
    wait(40);         // no more shots: the spawner's zombies get through, the life goes, the run ends
    s << "dump\nevents\n";
    return s.str();
}

/// 64-bit FNV-1a of the text.
std::uint64_t fnv1a(const std::string& text) {
    std::uint64_t h = 14695981039346656037ull;
    for (unsigned char c : text) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h;
}

std::string hex(std::uint64_t v) {
    char buf[17];
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(v));
    return buf;
}

TEST(WholeRun, SameFinalStateAtEveryFrameRate) {
    struct Case {
        double fps;
        const char* hash;  ///< of the final dump, recorded from the game as it plays
    };
    // Recorded again when the online client joined: its runtime and the guest identity are in the
    // dump, and the identity's draws (a reseed each) move the random stream that play draws from.
    // And again when the home screen's buttons, the four windows, their contents and the
    // leaderboard's rows joined the dump.
    // R = 120 recorded again when the game-over home button came to rest on its line, 760, instead
    // of one rounding step past it at 756.67.
    // And again when the game-over panel's focus (the keys' and the gamepad's) joined the dump.
    // And again when the random draws left the standard library's distributions for the engine's
    // own mappings: every draw from the same seed changed, and so did where clouds, particles,
    // crates and zombies came out, though the run does what it did (the checks below).
    const Case cases[] = {
        {30, "ab7e0ae9227e7e57"},
        {60, "33c5a8ac5604c91b"},
        {120, "262b6064103b9078"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("R = " + std::to_string(static_cast<int>(c.fps)));
        DriverRun r = drive(wholeRun(c.fps), "--room roomArcade --seed 1 --fps " + std::to_string(c.fps));
        ASSERT_EQ(r.status, 0) << r.err;
        ASSERT_EQ(r.lines.size(), 2u) << r.err;
        const auto& dump = r.lines[0];
        const auto& events = r.lines[1];

        // The run did what it is for: shots, hits in combos, a crate broken, a game over.
        std::map<std::string, int> cues;
        for (const auto& snd : events["sounds"]) ++cues[snd["cue"].get<std::string>()];
        EXPECT_EQ(cues["sndLaunch"], 7) << "the logo shot, the crate shot and five at the zombies";
        EXPECT_GE(cues["sndCombo2"] + cues["sndCombo3"] + cues["sndCombo4"], 4) << "hits in combos";
        EXPECT_EQ(cues["sndCrateBreak"], 1) << "the crate broke in view";
        EXPECT_EQ(cues["sndBreachA"], 1) << "the crate's life went at the barricade";
        EXPECT_EQ(cues["sound19"], 1) << "the game over's jingle";
        bool panel = false;
        for (const auto& e : dump["entities"]) panel = panel || e["kind"] == "objGameOver";
        EXPECT_TRUE(panel) << "the run ended";
        EXPECT_GT(dump["globals"]["bestscore"].get<double>(), 0);

        // Every cue it played is a row of the cue table, started with the row's loop flag, gain
        // and priority (a plain click or top combo fanfare plays at 0, as the game says).
        for (const auto& snd : events["sounds"]) {
            const std::string cue = snd["cue"];
            SCOPED_TRACE(cue);
            const CueInfo* row = cueInfo(cue);
            ASSERT_NE(row, nullptr) << "no row in the cue table";
            EXPECT_EQ(snd["loop"].get<bool>(), row->loop);
            if (row->gain < 0) EXPECT_TRUE(snd["gain"].is_null());
            else EXPECT_EQ(snd["gain"], row->gain);
            const bool plainAtZero = (cue == "sndCombo4" || cue == "sndClick") && !snd["positioned"].get<bool>();
            EXPECT_EQ(snd["priority"], plainAtZero ? 0 : row->priority);
        }

        EXPECT_EQ(hex(fnv1a(r.text[0])), c.hash) << "the final state of the run changed";
    }
}

}  // namespace
}  // namespace gv::test
