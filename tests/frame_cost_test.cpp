// tests/frame_cost_test.cpp: what the frame loop keeps from one frame to the next so that a
// steady picture costs little (the drawing order, the lookup of entities by id, fonts' line
// heights, the hit test's quick refusal) must give the answers worked out afresh would.
#include "engine/assets.hpp"
#include "engine/world.hpp"
#include "tests/fixture.hpp"
#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <vector>

namespace gv {

/// Draws one line whose x is its tag, so a frame's calls give the order the entities drew in.
class testOrderProbe final : public Entity {
    GV_KIND(testOrderProbe, Entity)
public:
    double tag = 0;
    void onDraw(Canvas& c) override { c.line(tag, 0, tag, 0, kWidth, kBlack); }
    static constexpr double kWidth = 4321;  ///< marks this probe's calls
};
GV_REGISTER_KIND(testOrderProbe);

namespace test {
namespace {

using FrameCost = GameFixture;

/// The tags of the probes in the order the last frame drew them.
std::vector<double> drawnTags(const HeadlessPlatform& platform) {
    std::vector<double> out;
    for (const DrawCall& c : platform.drawn())
        if (c.op == "line" && c.width == testOrderProbe::kWidth) out.push_back(c.x);
    return out;
}

/// The order the probes must be drawn in: every drawn entity sorted afresh, greater depth first,
/// of equal depths the one made first (and with a depth that is not a number, wherever the
/// stable sort of them all puts it); hidden, deactivated and removed ones not at all.
std::vector<double> expectedTags(World& w) {
    std::vector<Entity*> list;
    for (const auto& e : w.entities())
        if (e->active() && e->visible) list.push_back(e.get());
    std::stable_sort(list.begin(), list.end(), [](Entity* a, Entity* b) { return a->depth > b->depth; });
    std::vector<double> out;
    for (Entity* e : list)
        if (auto* p = e->as<testOrderProbe>()) out.push_back(p->tag);
    return out;
}

// Each step changes the probes between two frames; the frame after must draw them in the order
// their depths give now, never in one remembered from before.
TEST_F(FrameCost, TheDrawingOrderFollowsEveryChangeOfDepthMembershipAndVisibility) {
    start();
    std::vector<testOrderProbe*> probes;
    auto make = [&](double tag, double depth) {
        auto& p = world->create<testOrderProbe>(0, 0);
        p.tag = tag;
        p.depth = depth;
        probes.push_back(&p);
        return &p;
    };
    for (int i = 0; i < 4; ++i) make(i + 1, 10);  // all level: creation order
    struct Step {
        const char* what;
        std::function<void()> change;
    };
    const std::vector<Step> steps = {
        {"nothing changes", [] {}},
        {"the last comes to the back", [&] { probes[3]->depth = 20; }},
        {"depths swap between two", [&] { std::swap(probes[0]->depth, probes[3]->depth); }},
        {"one hidden", [&] { probes[1]->visible = false; }},
        {"shown again", [&] { probes[1]->visible = true; }},
        {"one removed, one made with the depth it had",
         [&] {
             const double depth = probes[2]->depth;
             world->destroy(*probes[2]);
             make(5, depth);
         }},
        {"one deactivated", [&] { world->deactivate(*probes[0]); }},
        {"the depths of two equal again", [&] { probes[3]->depth = 10; }},
        {"one made in front and one behind",
         [&] {
             make(6, -5);
             make(7, 50);
         }},
        {"minus zero and zero are one depth",
         [&] {
             probes[1]->depth = -0.0;
             probes[3]->depth = 0.0;
             make(8, -0.0);
         }},
        {"infinite depths",
         [&] {
             probes[4]->depth = INFINITY;
             probes[5]->depth = -INFINITY;
         }},
        {"more depths than a room holds, each its own",
         [&] {
             for (int i = 0; i < 40; ++i) make(100 + i, (i * 7) % 40);
         }},
        {"back to a few depths",
         [&] {
             for (std::size_t i = 8; i < probes.size(); ++i) probes[i]->depth = static_cast<double>(i % 3);
         }},
        {"a depth that is not a number", [&] { probes[9]->depth = std::nan(""); }},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        s.change();
        frames(1);
        EXPECT_EQ(drawnTags(platform), expectedTags(*world));
        frames(1);  // the same picture again, from the order kept
        EXPECT_EQ(drawnTags(platform), expectedTags(*world));
    }
}

// Entities are found by id among many made and removed, in and out of a frame, as a plain
// table of the live ones says.
TEST_F(FrameCost, EntitiesAreFoundByIdAcrossManyMadeAndRemoved) {
    start();
    std::map<long, Entity*> live;
    std::vector<long> gone;
    Random pick;
    pick.seed(5);
    for (int round = 0; round < 30; ++round) {
        for (int i = 0; i < 7; ++i) {
            Entity& e = world->create<testOrderProbe>(0, 0);
            live[e.id] = &e;
        }
        for (int i = 0; i < 4 && !live.empty(); ++i) {
            auto it = live.begin();
            std::advance(it, static_cast<long>(pick.real(0, static_cast<double>(live.size()) - 0.01)));
            world->destroy(*it->second);
            gone.push_back(it->first);
            live.erase(it);
        }
        if (round % 3 == 0) frames(1);
        for (auto& [id, e] : live) ASSERT_EQ(world->get(Ref{id}), e) << id;
        for (long id : gone) ASSERT_EQ(world->get(Ref{id}), nullptr) << id;
        ASSERT_EQ(world->get(Ref{world->entities().back()->id + 1}), nullptr);
        ASSERT_EQ(world->get(Ref{0}), nullptr);
    }
    frames(1);
    EXPECT_EQ(world->count<testOrderProbe>(), static_cast<int>(live.size()));
}

// The quick refusal of far points must never turn away a point the outline holds: points just
// inside and just outside each corner of turned, scaled, flipped outlines with an origin
// off the centre.
TEST_F(FrameCost, TheHitTestTakesTheCornersOfTurnedAndScaledOutlines) {
    start();
    SpriteInfo s;
    s.name = "tstCorners";
    s.width = 40;
    s.height = 10;
    s.precise = false;
    s.files.push_back("");
    s.masks.emplace_back();
    struct Case {
        double originX, originY, xscale, yscale, angle;
    };
    const Case cases[] = {
        {0, 0, 1, 1, 0},     {40, 10, 1, 1, 0},   {5, 2, 3, 0.5, 30},  {38, 1, -2, 1, 135},
        {20, 5, 1, -4, 270}, {0, 10, 0.1, 9, 77}, {-30, 25, 1, 1, 10}, {60, -15, 2, 2, 200},
    };
    const double px = 300, py = 400;
    auto& e = world->create<testOrderProbe>(px, py);
    e.sprite = "tstCorners";
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "origin " << c.originX << "," << c.originY << " scale " << c.xscale << ","
                                        << c.yscale << " angle " << c.angle);
        s.originX = c.originX;
        s.originY = c.originY;
        assets().addSprite(s);
        e.xscale = c.xscale;
        e.yscale = c.yscale;
        e.angle = c.angle;
        // The corner (cx, cy) of the sprite's own box, moved a little inward or outward, placed
        // as the entity stands: scaled about the origin, turned counter-clockwise, y downward.
        auto placed = [&](double cx, double cy, double inward) {
            const double lx = cx + (cx == 0 ? inward : -inward) - c.originX;
            const double ly = cy + (cy == 0 ? inward : -inward) - c.originY;
            const double sx = lx * c.xscale, sy = -(ly * c.yscale);
            const double a = c.angle * M_PI / 180;
            return std::pair{px + sx * std::cos(a) - sy * std::sin(a), py - (sx * std::sin(a) + sy * std::cos(a))};
        };
        for (double cx : {0.0, 40.0})
            for (double cy : {0.0, 10.0}) {
                auto [inX, inY] = placed(cx, cy, 0.05);
                EXPECT_TRUE(world->hitTest(e, inX, inY)) << "inside corner " << cx << "," << cy;
                auto [outX, outY] = placed(cx, cy, -0.05);
                EXPECT_FALSE(world->hitTest(e, outX, outY)) << "outside corner " << cx << "," << cy;
            }
    }
    assets().removeSprite("tstCorners");
}

// Sprites are found by name as the ordered table holds them, through every addition,
// replacement and removal, names that share all but their last letters included.
TEST_F(FrameCost, SpritesAreFoundByNameThroughEveryChange) {
    start();
    auto everyOneFound = [] {
        for (const auto& [name, s] : assets().sprites())
            if (assets().sprite(name) != &s) return false;
        return true;
    };
    EXPECT_TRUE(everyOneFound());
    auto sized = [](const std::string& name, int side) {
        SpriteInfo s;
        s.name = name;
        s.width = s.height = side;
        s.files.push_back("");
        s.masks.emplace_back();
        return s;
    };
    const std::string a = "tstIndexA", b = "tstIndexB";
    EXPECT_EQ(assets().sprite(a), nullptr);
    assets().addSprite(sized(a, 3));
    ASSERT_NE(assets().sprite(a), nullptr);
    EXPECT_EQ(assets().sprite(a)->width, 3);
    EXPECT_EQ(assets().sprite(b), nullptr);
    assets().addSprite(sized(b, 5));
    assets().addSprite(sized(a, 7));
    EXPECT_EQ(assets().sprite(a)->width, 7) << "the replacement, not the first record";
    EXPECT_EQ(assets().sprite(b)->width, 5);
    EXPECT_TRUE(everyOneFound());
    assets().removeSprite(a);
    EXPECT_EQ(assets().sprite(a), nullptr);
    EXPECT_EQ(assets().sprite(b)->width, 5);
    assets().removeSprite(b);
    EXPECT_EQ(assets().sprite(b), nullptr);
    EXPECT_EQ(assets().sprite(""), nullptr);
    EXPECT_TRUE(everyOneFound());
}

// Line heights are remembered per font name: asked in turns about more fonts than are
// remembered, each answer is still that font's own, and an unknown font stays 16 a line.
TEST_F(FrameCost, TextHeightsAreEachFontsOwnWhateverTheOrderAsked) {
    start();
    std::vector<std::pair<std::string, double>> fonts;
    for (const auto& [name, f] : assets().fonts()) fonts.emplace_back(name, assets().lineHeight(f));
    ASSERT_GE(fonts.size(), 5u) << "more fonts than the heights remembered";
    fonts.emplace_back("noSuchFont", 16);
    for (int round = 0; round < 3; ++round)
        for (const auto& [name, h] : fonts) {
            SCOPED_TRACE(name);
            EXPECT_EQ(textHeight(name, "one"), h);
            EXPECT_EQ(textHeight(name, "one#two\nthree"), 3 * h);
        }
    bool differ = false;
    for (const auto& [name, h] : fonts) differ = differ || h != fonts.front().second;
    EXPECT_TRUE(differ) << "fonts of one height could not show a mix-up";
}

}  // namespace
}  // namespace test
}  // namespace gv
