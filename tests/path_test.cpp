// tests/path_test.cpp: the engine's path movement (points relative to where the
// entity starts, a speed in units per frame, advanced after the physics, a stop
// at the end) and its scene order with "go to the next room".
#include "engine/assets.hpp"
#include "engine/world.hpp"
#include "tests/fixture.hpp"

namespace gv {

/// Notes, in its own step, where it stands: before this frame's path movement.
class testWalker final : public Entity {
    GV_KIND(testWalker, Entity)
public:
    std::vector<double> stepX;
    void onStep() override { stepX.push_back(x); }
};
GV_REGISTER_KIND(testWalker);

/// Notes the frames in which a path walker touches it.
class testTarget final : public Entity {
    GV_KIND(testTarget, Entity)
public:
    std::vector<long> touched;
    void onContact(Entity& other) override {
        if (other.is<testWalker>()) touched.push_back(world().frameCount());
    }
};
GV_REGISTER_KIND(testTarget);

/// Goes on to the next room at game start.
class testNextAtStart final : public Entity {
    GV_KIND(testNextAtStart, Entity)
public:
    void onGameStart() override { world().gotoNextRoom(); }
};
GV_REGISTER_KIND(testNextAtStart);

namespace test {
namespace {

class PathTest : public GameFixture {
protected:
    void SetUp() override { start(); }
};

Path makePath(std::vector<PathPoint> pts) { return Path{std::move(pts), false}; }

TEST(PathGeometry, LengthAndPointsAlongIt) {
    const Path l = makePath({{0, 0}, {30, 0}, {30, 40}});
    EXPECT_DOUBLE_EQ(l.length(), 70);
    struct Case { double d, x, y; } cases[] = {
        {-5, 0, 0}, {0, 0, 0}, {15, 15, 0}, {30, 30, 0}, {50, 30, 20}, {70, 30, 40}, {90, 30, 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.d);
        EXPECT_DOUBLE_EQ(l.at(c.d).x, c.x);
        EXPECT_DOUBLE_EQ(l.at(c.d).y, c.y);
    }
    const Path ring{{{0, 0}, {10, 0}, {10, 10}, {0, 10}}, true};
    EXPECT_DOUBLE_EQ(ring.length(), 40);
    EXPECT_DOUBLE_EQ(ring.at(35).y, 5) << "a closed path runs back to its first point";
    EXPECT_DOUBLE_EQ(Path{}.length(), 0);
}

TEST_F(PathTest, AnEntityFollowsItsPathFromWhereItStarts) {
    struct Case {
        const char* name;
        Path path;
        double speed;
        int frames;
        double x, y;  ///< expected, relative to the start (100, 200)
        bool onPath;
    };
    const Case cases[] = {
        {"straight", makePath({{0, 0}, {100, 0}}), 10, 3, 30, 0, true},
        {"first point not at the origin", makePath({{50, 50}, {50, 150}}), 10, 2, 0, 20, true},
        {"turns a corner", makePath({{0, 0}, {30, 0}, {30, 40}}), 10, 4, 30, 10, true},
        {"a step that passes a point carries on past it", makePath({{0, 0}, {25, 0}, {25, 100}}), 10, 3, 25, 5, true},
        {"a step past two points", makePath({{0, 0}, {5, 0}, {5, 5}, {20, 5}}), 12, 1, 7, 5, true},
        {"stops at the end", makePath({{0, 0}, {0, 50}}), 20, 3, 0, 50, false},
        {"stays at the end", makePath({{0, 0}, {-40, 0}, {-40, 30}}), 20, 30, -40, 30, false},
        {"speed 0 waits", makePath({{0, 0}, {0, 50}}), 0, 5, 0, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto& w = world->create<testWalker>(100, 200);
        w.pathStart(c.path, c.speed);
        EXPECT_DOUBLE_EQ(w.x, 100) << "starting does not move it";
        frames(c.frames);
        EXPECT_NEAR(w.x, 100 + c.x, 1e-9);
        EXPECT_NEAR(w.y, 200 + c.y, 1e-9);
        EXPECT_EQ(w.onPath(), c.onPath);
        if (!c.onPath) EXPECT_DOUBLE_EQ(w.pathPosition(), 1);
        world->destroy(w);
    }
}

TEST_F(PathTest, PathMovesAfterTheStepAndOverTheBodyAndFollowsSpeedChanges) {
    auto& w = world->create<testWalker>(100, 300);
    BodyDef def;
    def.gravityScale = 0;
    w.makeBody(def).setSpeed(5, 0);
    w.pathStart(makePath({{0, 0}, {1000, 0}}), 10);
    frames(3);
    // the step sees last frame's place; the physics' push is overruled by the path
    EXPECT_EQ(w.stepX, (std::vector<double>{100, 110, 120}));
    EXPECT_NEAR(w.x, 130, 1e-3);
    EXPECT_NEAR(w.body()->x(), 130, 1e-3);
    w.pathSpeed = 30;  // a handler may change the speed on the way
    frames(1);
    EXPECT_NEAR(w.x, 160, 1e-3);
    w.pathEnd();
    frames(2);
    EXPECT_FALSE(w.onPath());
    EXPECT_NEAR(w.x, 170, 1e-3) << "off the path only the body's own speed moves it";
}

TEST_F(PathTest, ContactsSeeWhereThePathMovedItThisFrame) {
    // Contacts run after the path movement: a body the path brings onto another touches it in
    // that same frame, and one it takes away no longer touches it in the frame it leaves.
    struct Case {
        const char* name;
        BodyType walker;
        double targetX;
        std::vector<long> touched;  ///< frames (from the first frame after the start) of contact
    };
    const Case cases[] = {
        {"kinematic onto a sensor", BodyType::Kinematic, 155, {5, 6}},
        {"dynamic onto a sensor", BodyType::Dynamic, 155, {5, 6}},
        {"touched in one frame only", BodyType::Kinematic, 160, {6}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const long start = world->frameCount();
        auto& target = world->create<testTarget>(c.targetX, 300);
        BodyDef sensor;
        sensor.sensor = true;
        sensor.gravityScale = 0;
        sensor.radius = 4;
        target.makeBody(sensor);
        auto& w = world->create<testWalker>(100, 300);
        BodyDef def = sensor;
        def.type = c.walker;
        w.makeBody(def);
        w.pathStart(makePath({{0, 0}, {1000, 0}}), 10);  // at 100 + 10 k after frame k
        frames(8);
        std::vector<long> seen;
        for (long f : target.touched) seen.push_back(f - start);
        EXPECT_EQ(seen, c.touched);
        world->destroy(w);
        world->destroy(target);
        frames(1);
    }
}

TEST(PathAssets, TheSplashPathLoadsFromTheManifest) {
    const Path* p = assets().path("path_logo");
    ASSERT_NE(p, nullptr);
    EXPECT_GE(p->points.size(), 2u);
    EXPECT_GT(p->length(), 0);
    EXPECT_EQ(assets().path("no_such_path"), nullptr);
}

TEST(SceneOrder, TheNextRoomAtGameStartIsTheOneAfterTheRoomTheGameStartsIn) {
    struct Case {
        const char* name;
        std::string firstRoom;  ///< asked for at start; "" for the first of the order
        std::string entered;
    };
    const Case cases[] = {
        {"the first room of the order", "", "tB"},
        {"a first room asked for", "tB", "tC"},
        {"the last room has no next one", "tC", "tC"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HeadlessPlatform platform;
        GameDef def;
        def.rooms = {RoomDef{"tC", 100, 100, nullptr, 2}, RoomDef{"tA", 100, 100, nullptr, 0},
                     RoomDef{"tB", 100, 100, nullptr, 1}};
        def.startKinds = {"testNextAtStart"};
        World w(platform, def);
        w.start(c.firstRoom);
        EXPECT_EQ(w.room().name, c.entered);
        EXPECT_EQ(platform.recorded().rooms, std::vector<std::string>{c.entered}) << "one room entered";
    }
}

TEST(SceneOrder, NextRoomFollowsTheOrderNotTheRegistration) {
    HeadlessPlatform platform;
    GameDef def;
    def.rooms = {RoomDef{"tLast", 100, 100, nullptr, 2}, RoomDef{"tFirst", 100, 100, nullptr, 0},
                 RoomDef{"tMiddle", 100, 100, nullptr, 1}, RoomDef{"tAlsoFirst", 100, 100, nullptr, 0}};
    World w(platform, def);
    w.start();
    EXPECT_EQ(w.room().name, "tFirst") << "the first room of the order is the first room";
    const char* expected[] = {"tAlsoFirst", "tMiddle", "tLast"};
    for (const char* name : expected) {
        SCOPED_TRACE(name);
        EXPECT_EQ(w.nextRoomName(), name);
        w.gotoNextRoom();
        w.frame();
        EXPECT_EQ(w.room().name, name);
    }
    EXPECT_EQ(w.nextRoomName(), "");
    w.gotoNextRoom();
    w.frame();
    EXPECT_EQ(w.room().name, "tLast") << "the last room has no next one and stays";
    EXPECT_EQ(platform.recorded().rooms,
              (std::vector<std::string>{"tFirst", "tAlsoFirst", "tMiddle", "tLast"}));
    const auto& log = platform.recorded().log;
    EXPECT_NE(std::find(log.begin(), log.end(), "no room after tLast"), log.end());
}

}  // namespace
}  // namespace test
}  // namespace gv
