// tests/logo_test.cpp: the title logo (sinking, re-read resting height, hint fade, rocking,
// contact rule, leaving) and the finger hint.
#include "engine/world.hpp"
#include "frame/control.hpp"
#include "gameplay/cat.hpp"
#include "gameplay/dito.hpp"
#include "gameplay/logo.hpp"
#include "run/life.hpp"
#include "tests/fixture.hpp"
#include <algorithm>
#include <cmath>

namespace gv::test {
namespace {

// These tests step the title logo and the finger hint through frames, then compare their fields
// with what the fake platform recorded: draw calls, particle bursts and sound cues. A test starts
// a world, lets the logo sink, and then either checks its drawing and rocking or makes a cat touch
// it, which starts the run and sends the logo upward. Taking the recording hands over what
// gathered since the last take, so tests take once beforehand to isolate one event. Tests that
// need several worlds call TearDown and start again by hand. The finger-hint tests reuse the same
// fixture through an alias.
constexpr const char* kHint = "Hit the logo to Start";
/// The logo's height comes back from its physics body, which keeps single precision.
constexpr double kBodyPrecision = 1e-4;

class LogoTest : public GameFixture {
protected:
    // Looks the logo up on every call, so it still finds the right one after a test has replaced
    // the world.
    objZombieLogo& logo() { return one<objZombieLogo>(); }
    /// Runs frames until the logo has reached its resting height; returns the frames run.
    int sinkIn(int limit = 1000) {
        // Compares with yref afresh on each pass, because the target can change while the logo
        // sinks. The limit keeps a logo that never arrives from hanging the test.
        int n = 0;
        while (logo().y < logo().yref && n < limit) {
            frames(1);
            ++n;
        }
        return n;
    }
    // Keeps the drawing order, on which the hint test relies to tell the outline copies from the
    // face.
    std::vector<DrawCall> drawnWith(const std::string& text) {
        std::vector<DrawCall> out;
        for (const DrawCall& c : platform.drawn())
            if (c.op == "text" && c.text == text) out.push_back(c);
        return out;
    }
    // Adds up burst sizes, not bursts: one burst of 5 and eight of 2 give 21.
    int particles(const Recorded& r, const std::string& type) {
        int n = 0;
        for (const auto& b : r.particles)
            if (b.type == type) n += b.n;
        return n;
    }
    std::vector<std::string> cues(const Recorded& r) {
        std::vector<std::string> out;
        for (const auto& s : r.sounds) out.push_back(s.cue);
        return out;
    }
};

TEST_F(LogoTest, SinksAt400PerSecondThenFadesTheHintIn) {
    for (double R : {60.0, 30.0}) {
        SCOPED_TRACE(R);
        // Drops the previous pass's world before starting at another rate. gtest runs TearDown
        // once more at the end, so it must bear repeated calls, and a call before the first start.
        TearDown();
        start("roomArcade", R);
        const double yref = world->view().y + objZombieLogo::kRestBelowViewTop;
        EXPECT_DOUBLE_EQ(logo().yref, yref);
        double before = logo().y;
        // A step is 400 / 60 = 6.67 units at R = 60 and 13.33 at R = 30. The last step is checked
        // as a full one too, so the logo is not clamped to yref and may rest up to a step below
        // it.
        while (logo().y < yref) {
            frames(1);
            EXPECT_NEAR(logo().y - before, 400 / R, kBodyPrecision);
            EXPECT_EQ(logo().calpha, 0) << "no hint while sinking";
            before = logo().y;
        }
        frames(1);
        EXPECT_EQ(logo().y, before) << "it rests once arrived";
        // The first frame after arrival already adds 3 / R, which is 0.05 at R = 60. With the R
        // frames that follow this makes 61 steps, or 3.05, while the drawn alpha stops at 1.
        EXPECT_NEAR(logo().calpha, 3 / R, 1e-9);
        frames(static_cast<int>(R));
        EXPECT_NEAR(logo().calpha, 3 / R * (R + 1), 1e-9) << "calpha grows without limit";
        for (const DrawCall& c : drawnWith(kHint)) EXPECT_EQ(c.alpha, 1) << "drawn at most opaque";
    }
}

TEST_F(LogoTest, RestingHeightIsReadAgainOnceAtTwoSeconds) {
    struct Case {
        const char* name;
        double newViewY;
    };
    const Case cases[] = {{"view top moved up", -200}, {"view top moved down", 100}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        start();
        const double first = logo().yref;
        world->view().y = c.newViewY;
        // Two seconds are 120 frames at 60 a second, so after 119 the old height must still stand
        // and the next frame replaces it.
        frames(119);
        EXPECT_EQ(logo().yref, first);
        frames(1);
        EXPECT_EQ(logo().yref, c.newViewY + 180);
        // Moves the view a second time; a target that followed the view continuously would now be
        // 50 off.
        world->view().y = c.newViewY + 50;
        frames(300);
        EXPECT_EQ(logo().yref, c.newViewY + 180) << "read only once";
        EXPECT_GE(logo().y, logo().yref);
        // With the target moved up, the logo may already stand below it, so the bound takes the
        // lower of the two heights on screen (the larger y) plus one step of overshoot.
        EXPECT_LT(logo().y, std::max(logo().yref, first) + 400.0 / 60 + 1e-9);
    }
}

TEST_F(LogoTest, HintDrawingOutlinedShadedAtFixedHeight) {
    start();
    frames(1);
    std::vector<DrawCall> hint = drawnWith(kHint);
    // Four outline copies and the face. They are drawn even at alpha 0, so the count is the same
    // before and after the fade.
    ASSERT_EQ(hint.size(), 5u);
    for (const DrawCall& c : hint) EXPECT_EQ(c.alpha, 0) << "invisible while the logo sinks";
    sinkIn();
    // 30 frames at 0.05 bring calpha to 1.5, so the alpha check below exercises the cap at 1.
    frames(30);
    hint = drawnWith(kHint);
    ASSERT_EQ(hint.size(), 5u);
    const double x = logo().x;
    struct Expect {
        double x, y;
    };
    // The outline is the text shifted by 3 to each side of (x, 578). It follows the logo's x, but
    // its y is fixed and not taken from the logo.
    const Expect outline[] = {{x + 3, 578}, {x - 3, 578}, {x, 581}, {x, 575}};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(hint[i].x, outline[i].x);
        EXPECT_EQ(hint[i].y, outline[i].y);
        EXPECT_EQ(hint[i].colors, std::vector<Color>{kBlack});
    }
    // The face comes last, so it paints over the outline copies.
    const DrawCall& face = hint[4];
    EXPECT_EQ(face.x, x);
    EXPECT_EQ(face.y, 578);
    EXPECT_EQ(face.colors, (std::vector<Color>{0xFF0000, 0xFF0000, 0xFFFFFF, 0xFFFFFF}));
    for (const DrawCall& c : hint) {
        EXPECT_EQ(c.font, "fnt_TitleHint");
        EXPECT_EQ(c.halign, "center");
        EXPECT_EQ(c.valign, "top");
        EXPECT_NEAR(c.alpha, std::min(logo().calpha, 1.0), 1e-12);
    }
    // the logo's sprite comes after its hint, turned by -rotx
    const auto& calls = platform.drawn();
    auto sprite = std::find_if(calls.begin(), calls.end(), [](const DrawCall& c) { return c.sprite == "sprZombieLogo"; });
    ASSERT_NE(sprite, calls.end());
    // The outline copies carry the same text, so the face is recognised by its four colours.
    auto faceAt = std::find_if(calls.begin(), calls.end(), [](const DrawCall& c) { return c.text == kHint && c.colors.size() == 4; });
    EXPECT_LT(faceAt - calls.begin(), sprite - calls.begin());
    EXPECT_EQ(sprite->y, logo().y);
    EXPECT_NEAR(sprite->angle, -logo().rotx, 1e-12);
}

TEST_F(LogoTest, RocksBetweenAboutMinusTwoAndTwoDegrees) {
    start();
    // Three degrees a second, or 0.05 degrees a frame.
    const double step = 3.0 / 60;
    double lo = 0, hi = 0, previous = 0;
    int turns = 0, previousRota = logo().rota;
    for (int i = 0; i < 600; ++i) {
        frames(1);
        objZombieLogo& l = logo();
        EXPECT_NEAR(l.body()->rotation(), l.rotx, 1e-4) << "the body turns with rotx, clockwise";
        // rota is 1 while rotx rises and 0 while it falls. At the top the frame that flips it
        // applies both the rise and the fall, so rotx stands still; at the bottom the fall
        // completes and the rise waits a frame.
        if (l.rota == 0 && previousRota == 1) {
            ++turns;
            EXPECT_NEAR(l.rotx, previous, 1e-9) << "the two changes cancel on the turning frame";
        } else if (l.rota == 1 && previousRota == 0) {
            ++turns;
            EXPECT_NEAR(previous - l.rotx, step, 1e-9) << "turned back below -2, rising from the next frame";
        } else {
            EXPECT_NEAR(std::abs(l.rotx - previous), step, 1e-9);
        }
        lo = std::min(lo, l.rotx);
        hi = std::max(hi, l.rotx);
        previous = l.rotx;
        previousRota = l.rota;
    }
    // The direction changes only once a limit is passed, so each extreme lies within one step of
    // it: hi between 1.95 and 2.05, lo likewise below zero.
    EXPECT_GT(hi, 2 - step);
    EXPECT_LE(hi, 2 + step);
    EXPECT_LT(lo, -2 + step);
    EXPECT_GE(lo, -2 - step);
    // Crossing the 4 degrees takes 1.33 seconds, so ten seconds hold about seven turns and 3 is a
    // loose minimum.
    EXPECT_GE(turns, 3) << "ten seconds hold several swings of about 2.7 s";
}

TEST_F(LogoTest, OnlyTheFirstCatContactStartsTheRunEveryContactMakesDebrisAndSound) {
    start();
    sinkIn();
    objCat& cat = world->create<objCat>(300, 320);
    objZombieLogo& l = logo();
    // Throws away what sinking recorded, so that each take in the loop holds a single contact.
    platform.take();
    for (int contact = 1; contact <= 3; ++contact) {
        SCOPED_TRACE(contact);
        // Called directly with no frames between, so the cat stays where it was created and the
        // exact position comparison below holds.
        l.onContact(cat);
        Recorded r = platform.take();
        EXPECT_EQ(l.go, 1);
        EXPECT_EQ(count<objLife>(), 1) << "startGame ran once";
        EXPECT_EQ(gameMode(), "ingame");
        // The first contact's run start also takes the eight home-screen buttons away, each in a
        // puff of 2 where it stood; every other burst is the logo's, at the cat.
        const int homePuffs = contact == 1 ? 8 : 0;
        // 5 + 2 * 8 = 21 on the first contact and 5 on the later ones.
        EXPECT_EQ(particles(r, "smokePuffParticle"), 5 + 2 * homePuffs);
        EXPECT_EQ(particles(r, "woodShard"), 5);
        int away = 0;
        for (const auto& b : r.particles) {
            if (b.x == cat.x && b.y == cat.y) continue;
            ++away;
            EXPECT_EQ(b.type, "smokePuffParticle");
            EXPECT_EQ(b.n, 2);
        }
        EXPECT_EQ(away, homePuffs);
        EXPECT_EQ(cues(r), (std::vector<std::string>{"sndStoneHit", "sndLogoHit"}));
        for (const auto& s : r.sounds) EXPECT_FALSE(s.positioned);
    }
}

TEST_F(LogoTest, ContactWithoutSoundEffectsAndWithOtherKinds) {
    start();
    objZombieLogo& l = logo();
    // Silences the cues only; the particles and the start of the run must not depend on it.
    g().audio = 0;
    objCat& cat = world->create<objCat>(300, 100);
    platform.take();
    l.onContact(cat);
    Recorded r = platform.take();
    EXPECT_EQ(l.go, 1) << "a cat hitting the logo while it sinks starts the run too";
    EXPECT_EQ(particles(r, "smokePuffParticle"), 5 + 8 * 2) << "the logo's puff and the home buttons' eight";
    EXPECT_EQ(particles(r, "woodShard"), 5);
    EXPECT_TRUE(cues(r).empty());

    TearDown();
    start();
    // Any entity that is not a cat will do here; it must neither start the run nor raise debris.
    objLife& notACat = world->create<objLife>(0, 0);
    platform.take();
    logo().onContact(notACat);
    EXPECT_EQ(logo().go, 0);
    EXPECT_TRUE(platform.take().particles.empty());
}

TEST_F(LogoTest, LeavesUpwardKeepsTheHintAndIsRemovedAtMinus200) {
    start();
    sinkIn();
    frames(10);
    objCat& cat = world->create<objCat>(300, 320);
    logo().onContact(cat);
    // Ten frames after arrival calpha is about 0.5, still short of opaque, so a fade that went on
    // during the departure would show.
    const double calpha = logo().calpha;
    double before = logo().y;
    int n = 0;
    while (world->first<objZombieLogo>() && n < 1000) {
        frames(1);
        ++n;
        // Looked up again after each frame, because the logo may have been removed in it.
        if (objZombieLogo* l = world->first<objZombieLogo>()) {
            EXPECT_NEAR(before - l->y, 400.0 / 60, kBodyPrecision);
            EXPECT_EQ(l->calpha, calpha);
            before = l->y;
        }
    }
    EXPECT_EQ(count<objZombieLogo>(), 0);
    // `before` is the last height at which the logo was still found. It was seen past -200 once
    // and was gone a frame later; a second frame there would have taken it beyond -206.67.
    EXPECT_LE(before, -200) << "removed on the first frame at or above -200";
    EXPECT_GT(before, -200 - 400.0 / 60);
}

TEST_F(LogoTest, ACatFlungAtTheLogoBouncesAndStartsTheRun) {
    start();
    sinkIn();
    objZombieLogo& l = logo();
    // The cat starts 300 units below and flies up, so this contact comes from the physics step and
    // not from a direct call.
    objCat& cat = world->create<objCat>(l.x, l.y + 300);
    cat.body()->setSpeed(0, -20);
    // Held as a Ref because the cat may be gone in the frames after the hit; the lookup then gives
    // null.
    const Ref catRef = cat.ref();
    bool bounced = false;
    for (int i = 0; i < 60 && l.go == 0; ++i) frames(1);
    EXPECT_EQ(l.go, 1);
    EXPECT_EQ(count<objLife>(), 1);
    for (int i = 0; i < 10; ++i) {
        frames(1);
        if (objCat* c = world->get<objCat>(catRef); c && c->body()->speedY() > 0) bounced = true;
    }
    EXPECT_TRUE(bounced) << "the cat bounces off the logo's body";
}

using DitoTest = LogoTest;

TEST_F(DitoTest, ShowsAfterFourSecondsFullyOpaqueAndAnimates) {
    for (double R : {60.0, 30.0}) {
        SCOPED_TRACE(R);
        TearDown();
        start("roomArcade", R);
        objDito& d = one<objDito>();
        // 239 frames at R = 60 and 119 at R = 30, one short of four seconds.
        frames(static_cast<int>(4 * R) - 1);
        EXPECT_EQ(d.start, 0);
        EXPECT_EQ(d.opacity, 0);
        auto drawn = [&] {
            for (const DrawCall& c : platform.drawn())
                if (c.sprite == "sprDito") return c;
            return DrawCall{};
        };
        EXPECT_EQ(drawn().alpha, 0);
        // This frame only sets start; the opacity follows on the next one.
        frames(1);
        EXPECT_EQ(d.start, 1);
        const double frameBefore = d.imageIndex;
        frames(1);
        EXPECT_GE(d.opacity, 1);
        EXPECT_EQ(drawn().alpha, 1) << "fully opaque from its first shown frame";
        EXPECT_EQ(drawn().op, "sprite");
        EXPECT_EQ(drawn().xscale, 1);
        EXPECT_EQ(drawn().angle, 0);
        // The animation has 8 images and wraps. Adding 8 before fmod keeps the difference
        // positive: from 7.9 to 0.1 gives 0.2, not -7.8.
        EXPECT_NEAR(std::fmod(d.imageIndex - frameBefore + 8, 8), 1 / R + objDito::kAnimFps / R, 1e-9);
    }
}

TEST_F(DitoTest, RemovedWhenThePointerEntersOrARunStarts) {
    start();
    objDito& d = one<objDito>();
    platform.pointer(d.x + 300, d.y + 300);
    frames(2);
    EXPECT_EQ(count<objDito>(), 1);
    // Inside the hint, 20 below its point. The next frame removes it, so d must not be used
    // afterwards.
    platform.pointer(d.x, d.y + 20);
    frames(1);
    EXPECT_EQ(count<objDito>(), 0);

    TearDown();
    // Moves the pointer away before the new world starts, or the new hint would find it on itself
    // and vanish.
    platform.pointer(-1000, -1000);
    start();
    // Five seconds, so the hint is already showing when the run starts.
    frames(300);
    ASSERT_EQ(count<objDito>(), 1);
    objCat& cat = world->create<objCat>(300, 320);
    logo().onContact(cat);
    // No frame has run since the contact: the start of the run removes the hint at once.
    EXPECT_EQ(count<objDito>(), 0);
}

}  // namespace
}  // namespace gv::test
