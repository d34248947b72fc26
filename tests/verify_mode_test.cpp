// tests/verify_mode_test.cpp: what --verify takes for a player's run of this build, and the digest
// that finds the same play uploaded again, on replays written here with the replay writer.
#include "app/verify.hpp"
#include "platform/replay/format.hpp"
#include "tests/temp_dir.hpp"
#include <gtest/gtest.h>

namespace gv {
namespace {

using test::TempDir;

/// A replay of a few frames of pointer moves and a click, with what else a run holds around them.
struct Written {
    replay::Header header{1, 60, "", "headless", "test", "0123456789abcdef"};
    double pointerX = 300;  ///< where the second frame's pointer is
    std::string answer = "alice";
    std::string reply = "{\"status\":\"ok\"}";
    std::string command;  ///< a driver command after the first frame, when not empty
};

replay::Replay write(const TempDir& dir, const Written& w) {
    const std::string path = (dir.path / "r.gvr").string();
    std::filesystem::remove(path);
    replay::Writer out;
    EXPECT_TRUE(out.open(path, w.header));
    InputState in;
    in.pointerX = 100;
    in.pointerY = 200;
    out.input(in);
    out.step(replay::Tag::Frame);
    if (!w.command.empty()) out.command(w.command);
    in.pointerX = w.pointerX;
    in.pressed = in.held = true;
    out.input(in);
    out.answers({DialogAnswer{3, true, w.answer, "", ""}});
    out.replies({HttpReply{1, 200, w.reply}});
    out.step(replay::Tag::Frame);
    out.finish();
    std::string why;
    auto r = replay::readReplay(path, why);
    EXPECT_TRUE(r) << why;
    return r.value_or(replay::Replay{});
}

TEST(VerifyMode, OnlyAPlayersRunOfThisBuildAtTheRateFromTheSplashIsTaken) {
    TempDir dir;
    const std::string build = "0123456789abcdef";
    struct Case {
        const char* what;
        Written w;
        long maxFrames;
        const char* refusal;
    } cases[] = {
        {"input alone, from the game's first room", {}, 100, ""},
        {"from the splash named", [] { Written w; w.header.room = "roomLogo"; return w; }(), 100, ""},
        {"a create", [] { Written w; w.command = "create objZombie2 320 600"; return w; }(), 100, "commands"},
        {"a set", [] { Written w; w.command = "set global.score 5"; return w; }(), 100, "commands"},
        {"R 30", [] { Written w; w.header.fps = 30; return w; }(), 100, "rate"},
        {"from the arcade", [] { Written w; w.header.room = "roomArcade"; return w; }(), 100, "room"},
        {"another build", [] { Written w; w.header.identity = "fedcba9876543210"; return w; }(), 100, "build"},
        {"no build named", [] { Written w; w.header.identity = ""; return w; }(), 100, "build"},
        {"more frames than checked", {}, 1, "limit"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string why;
        EXPECT_EQ(app::refusal(write(dir, c.w), 60, build, c.maxFrames, why), c.refusal) << why;
    }
}

TEST(VerifyMode, TheDigestIsOfTheInputAloneAndOfTheFrameItCameAt) {
    TempDir dir;
    const std::string base = app::inputsDigest(write(dir, {}));
    EXPECT_EQ(base.size(), 64u);
    EXPECT_EQ(base.find_first_not_of("0123456789abcdef"), std::string::npos);
    // what is not input leaves it as it is: another name typed in a dialog, another reply, another header
    Written other;
    other.answer = "mallory";
    other.reply = "{\"status\":\"other\"}";
    other.header.seed = 99;
    other.header.identity = "fedcba9876543210";
    EXPECT_EQ(app::inputsDigest(write(dir, other)), base);
    // the pointer elsewhere, or the same input a frame later, is another play
    Written moved;
    moved.pointerX = 301;
    EXPECT_NE(app::inputsDigest(write(dir, moved)), base);
    {
        // the same records, one frame more before the second input
        const Written later;
        const std::string path = (dir.path / "late.gvr").string();
        replay::Writer out;
        ASSERT_TRUE(out.open(path, later.header));
        InputState in;
        in.pointerX = 100;
        in.pointerY = 200;
        out.input(in);
        out.step(replay::Tag::Frame);
        out.step(replay::Tag::Frame);
        in.pointerX = 300;
        in.pressed = in.held = true;
        out.input(in);
        out.step(replay::Tag::Frame);
        out.finish();
        std::string why;
        const auto r = replay::readReplay(path, why);
        ASSERT_TRUE(r) << why;
        EXPECT_NE(app::inputsDigest(*r), base);
    }
}

}  // namespace
}  // namespace gv
