// tests/spawner_test.cpp: the spawner's ring of five timers, the zombies per ring and level,
// when a level change takes effect, the crate check, scrZombie, scrObject and checkLevel.
#include "engine/world.hpp"
#include "gameplay/spawner.hpp"
#include "gameplay/zombie.hpp"
#include "tests/fixture.hpp"
#include <limits>
#include <map>
#include <set>

namespace gv::test {
namespace {

/// The lowest score of each level (index = level).
constexpr double kScoreFor[14] = {0, 0, 26, 51, 101, 201, 701, 2001, 20001, 50001, 100001, 1000001, 10000001, 50000001};

// Puts one spawner into a running world and counts what appears, frame by frame. A test takes a
// spawner from spawnerAt, runs spawnsOver in steps that fit the 60-frame timers and the 300-frame
// ring, and compares the totals. The ids in seen_ carry over from call to call, so the results of
// consecutive spawnsOver calls can be added up without counting a zombie twice.
class SpawnerTest : public GameFixture {
protected:
    void SetUp() override {
        start();
        g().score = 0;
        g().combo = 0;
    }

    /// Runs n frames; returns the zombies that appeared, by frame (counted from 1).
    std::map<int, int> spawnsOver(int n) {
        // A frame without a new zombie gets no key, so an empty map means that nothing came.
        // Numbering restarts at 1 with each call.
        std::map<int, int> byFrame;
        for (int f = 1; f <= n; ++f) {
            frames(1);
            world->each<objZombie>([&](objZombie& z) {
                // insert reports true just for an id that was not in the set, so a zombie that
                // lives on for many frames counts in the frame it was first seen.
                if (seen_.insert(z.id).second) ++byFrame[f];
            });
        }
        return byFrame;
    }
    static int total(const std::map<int, int>& m) {
        int n = 0;
        for (auto [f, k] : m) n += k;
        return n;
    }
    /// A fresh spawner at a level whose score keeps it there at timer 4.
    spawner_zombie& spawnerAt(int level) {
        // The previous spawner has to go first, or two rings would run side by side and their
        // zombies would add up.
        clear();
        g().score = kScoreFor[level];
        auto& s = world->create<spawner_zombie>(320, 300);
        // Creating a spawner sets the level to 1, so the wanted level is written after it; in the
        // other order the first ring would run at level 1.
        g().level = level;
        return s;
    }
    void clear() {
        // isKind also accepts the derived kinds, such as objZombie1, while kind() gives the exact
        // name. Crate warnings are removed too, so that warnings() starts from zero for the next
        // case.
        for (auto& e : world->entities())
            if (!e->dead() && (e->isKind("objZombie") || e->isKind("spawner_zombie") || e->isKind("objAttention")))
                world->destroy(*e);
        frames(1);
        // A zombie still present after that frame is marked as seen, so the next spawnsOver does
        // not report it as new.
        world->each<objZombie>([&](objZombie& z) { seen_.insert(z.id); });
    }
    int warnings() {
        int n = 0;
        for (auto& e : world->entities())
            if (!e->dead() && e->isKind("objAttention")) ++n;
        return n;
    }
    std::set<long> seen_;
};

TEST_F(SpawnerTest, LevelFromScoreAtEveryEdge) {
    struct Case {
        double score;
        int level;
    };
    // Scores come in pairs, the last of one level and the first of the next: 25 still gives level
    // 1, 26 gives level 2. The closing row shows that level 13 holds far above its first score.
    const Case cases[] = {
        {0, 1},          {25, 1},         {26, 2},          {50, 2},          {51, 3},
        {100, 3},        {101, 4},        {200, 4},         {201, 5},         {700, 5},
        {701, 6},        {2000, 6},       {2001, 7},        {20000, 7},       {20001, 8},
        {50000, 8},      {50001, 9},      {100000, 9},      {100001, 10},     {1000000, 10},
        {1000001, 11},   {10000000, 11},  {10000001, 12},   {50000000, 12},   {50000001, 13},
        {1e12, 13},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.score);
        g().score = c.score;
        // 99 is no real level, so a checkLevel that left the field alone would fail the
        // comparison.
        g().level = 99;
        checkLevel();
        EXPECT_EQ(g().level, c.level);
    }
}

TEST_F(SpawnerTest, CreationStartsAtLevelOneWithTimerZero) {
    // Starts away from 1, so that the reset done by the creation shows.
    g().level = 7;
    auto& s = world->create<spawner_zombie>(320, 300);
    EXPECT_EQ(g().level, 1);
    EXPECT_EQ(s.timers[0], 60);
    // A negative timer is one that is not running; after creation just timer 0 counts down.
    for (int i = 1; i < 12; ++i) EXPECT_LT(s.timers[i], 0) << i;
}

TEST_F(SpawnerTest, ZombiesPerRingForEveryLevel) {
    // Indexed by level, with entry 0 as filler. Each number is the sum of that level's row in the
    // per-timer table further down: level 5 has 2+1+1+1+1 = 6.
    const int perRing[14] = {0, 2, 3, 3, 4, 6, 7, 7, 8, 9, 11, 12, 12, 13};
    for (int level = 1; level <= 13; ++level) {
        SCOPED_TRACE(level);
        spawnerAt(level);
        // One full ring: five timers of 60 frames each, run one after the other.
        const auto spawns = spawnsOver(300);
        EXPECT_EQ(total(spawns), perRing[level]);
        for (auto [f, k] : spawns) EXPECT_EQ(f % 60, 0) << "only when a timer ends, frame " << f;
        // Timer 4 has worked the level out again from the score by now, and spawnerAt chose a
        // score that gives the same level.
        EXPECT_EQ(g().level, level);
    }
}

TEST_F(SpawnerTest, ALevelBeyondAnyWholeNumberOrNotANumberIsReadSafely) {
    const int perRing[14] = {0, 2, 3, 3, 4, 6, 7, 7, 8, 9, 11, 12, 12, 13};
    struct Case { const char* name; double level; int zombies; };
    const Case cases[] = {
        {"far past the last level", 1e300, perRing[13]},
        {"infinite", std::numeric_limits<double>::infinity(), perRing[13]},
        {"not a number: the first level", std::numeric_limits<double>::quiet_NaN(), perRing[1]},
        {"below every level", -1e300, perRing[1]},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        spawnerAt(13);
        // Written before timer 0 ends at frame 60, which is when the ring takes its level. The
        // score still says level 13, but timer 4 reads it too late to change these 300 frames.
        g().level = c.level;
        g().combo = 1e9;  // the crate check multiplies the level
        EXPECT_EQ(total(spawnsOver(300)), c.zombies);
    }
}

TEST_F(SpawnerTest, RingTimingAndSpawnsPerTimer) {
    struct Case {
        int level;
        std::vector<int> perTimer;  // timers 0 to 4
    };
    const Case cases[] = {
        {1, {1, 0, 1, 0, 0}},
        {5, {2, 1, 1, 1, 1}},
        {13, {3, 2, 3, 2, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        auto& s = spawnerAt(c.level);
        std::map<int, int> spawns;
        for (int f = 1; f <= 600; ++f) {
            // Stepping one frame at a time lets the timers be looked at in between. The returned
            // map then has at most the key 1, so the real frame number is put in here.
            auto one = spawnsOver(1);
            if (!one.empty()) spawns[f] = one.begin()->second;
            int running = 0;
            // Holds in the frames where a timer ends as well: the next one must already be set by
            // then, or the sum would be 0.
            for (int i = 0; i < 5; ++i) running += s.timers[i] > 0 ? 1 : 0;
            ASSERT_EQ(running, 1) << "exactly one timer of the ring runs, frame " << f;
        }
        for (int ring = 0; ring < 2; ++ring)
            for (int t = 0; t < 5; ++t) {
                // Timer t ends 60 * (t + 1) frames into its ring: timer 2 of the second ring ends
                // at 300 + 180 = 480.
                const int frame = 300 * ring + 60 * (t + 1);
                const int got = spawns.count(frame) ? spawns[frame] : 0;
                EXPECT_EQ(got, c.perTimer[static_cast<size_t>(t)]) << "ring " << ring << " timer " << t;
            }
    }
}

// Reads the table kSpawnRows directly and needs no world. A row stands for one zombie, sent by its
// timer from level fromLevel upwards, so counting the matching rows gives the zombies per timer.
TEST(SpawnerTable, EveryLevelsZombiesPerTimerAndTheKindsTimerTwoDrawsFrom) {
    // The rule's ring, written out: zombies per timer 0 to 4 at each level.
    const int perTimer[14][5] = {
        {},              {1, 0, 1, 0, 0}, {1, 1, 1, 0, 0}, {1, 1, 1, 0, 0}, {1, 1, 1, 1, 0},
        {2, 1, 1, 1, 1}, {2, 1, 2, 1, 1}, {2, 1, 2, 1, 1}, {2, 1, 2, 1, 2}, {2, 2, 2, 1, 2},
        {3, 2, 2, 2, 2}, {3, 2, 3, 2, 2}, {3, 2, 3, 2, 2}, {3, 2, 3, 2, 3},
    };
    for (int level = 1; level <= 13; ++level)
        for (int timer = 0; timer < 5; ++timer) {
            int n = 0;
            for (const SpawnRow& row : kSpawnRows) n += row.timer == timer && level >= row.fromLevel;
            EXPECT_EQ(n, perTimer[level][timer]) << "level " << level << " timer " << timer;
        }
    // Timers 0 and 2 send one zombie at any level, even below the first.
    for (int timer : {0, 1, 2, 3, 4}) {
        int n = 0;
        // Rows that pass here have a fromLevel of -1000000 or lower, which is how a level below 1
        // still gets the zombies of the first level.
        for (const SpawnRow& row : kSpawnRows) n += row.timer == timer && -1000000 >= row.fromLevel;
        EXPECT_EQ(n, timer == 0 || timer == 2 ? 1 : 0) << "timer " << timer;
    }
    // Only timer 2 draws a kind: 1,1,1,2,3,1,1,1,3 always, 1,2,3 from level 6, 3,2,3 from 11.
    std::vector<std::pair<int, std::vector<int>>> drawn;
    for (const SpawnRow& row : kSpawnRows) {
        if (row.kinds.size() == 1) {
            EXPECT_EQ(*row.kinds.begin(), 1) << "a row of one kind sends kind 1, timer " << row.timer;
            // Rows with a single kind have no draw to check; what remains must belong to timer 2.
            continue;
        }
        EXPECT_EQ(row.timer, 2);
        drawn.emplace_back(row.fromLevel, std::vector<int>(row.kinds));
    }
    const std::vector<std::pair<int, std::vector<int>>> kDrawn = {
        {kAnyLevel, {1, 1, 1, 2, 3, 1, 1, 1, 3}}, {6, {1, 2, 3}}, {11, {3, 2, 3}}};
    // Order and repeats count in this comparison. In the first list six of the nine entries are
    // kind 1, one is kind 2 and two are kind 3.
    EXPECT_EQ(drawn, kDrawn);
}

TEST_F(SpawnerTest, TimerTwoBringsTheOtherKindsAndTheRestOnlyKindOne) {
    // Over 20 rings at level 1 (one zombie at timer 0, one drawn at timer 2), kinds 2 and 3
    // come, and only from timer 2.
    spawnerAt(1);
    std::map<std::string, int> kinds;
    int fromTimerTwo = 0;
    for (int f = 1; f <= 20 * 300; ++f) {
        frames(1);
        for (auto& e : world->entities())
            if (!e->dead() && e->isKind("objZombie")) {
                ++kinds[std::string(e->kind())];
                if (std::string(e->kind()) != "objZombie1") {
                    EXPECT_EQ(f % 300, 180) << "only timer 2, which ends 180 frames into a ring, draws a kind";
                    ++fromTimerTwo;
                }
                // Removed once counted, so the same zombie is not counted again in the next frame.
                world->destroy(*e);
            }
    }
    EXPECT_EQ(kinds["objZombie1"] + kinds["objZombie2"] + kinds["objZombie3"], 40);
    // Guards the test itself: with nothing but kind 1 drawn, the frame check above would not have
    // run at all.
    EXPECT_GT(kinds["objZombie2"] + kinds["objZombie3"], 0);
    EXPECT_EQ(fromTimerTwo, kinds["objZombie2"] + kinds["objZombie3"]);
}

TEST_F(SpawnerTest, LevelChangeTakesEffectAtTheNextTimerZero) {
    spawnerAt(4);
    auto ring1 = spawnsOver(90);  // timer 0 has read level 4, timer 1 runs
    g().score = 201;              // worth level 5
    // 90 + 210 frames finish the ring, so timer 4 has read the new score when the level is
    // checked.
    const int ring1Rest = total(spawnsOver(210));
    EXPECT_EQ(total(ring1) + ring1Rest, 4) << "the old level to the end of the ring";
    EXPECT_EQ(g().level, 5) << "worked out at timer 4";
    EXPECT_EQ(total(spawnsOver(300)), 6);

    // a level written straight after timer 1 has read it is not used until timer 0
    spawnerAt(2);
    // Timers 0 and 1 have ended, at frames 60 and 120; timer 2 is running.
    spawnsOver(130);
    g().level = 13;
    // The score has to match, or timer 4 would work the level out as 2 again before the next ring
    // reads it.
    g().score = kScoreFor[13];
    const int rest = total(spawnsOver(170));
    EXPECT_EQ(rest, 1) << "timer 2 of level 2 only";
    EXPECT_EQ(total(spawnsOver(300)), 13);
}

TEST_F(SpawnerTest, CrateCheckAtTimerZero) {
    struct Case {
        int level;
        double combo;
        bool crate;
    };
    // A crate comes when the combo is above ten times the level: at level 4, 40 is not enough and
    // 41 is.
    const Case cases[] = {{1, 10, false}, {1, 11, true}, {4, 40, false}, {4, 41, true}, {1, 500, true}};
    // Without a registered objAttention no warning can be counted, but the combo must still drop
    // to 0.
    const bool crates = kindExists("objAttention");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.level) + " / " + std::to_string(c.combo));
        spawnerAt(c.level);
        g().combo = c.combo;
        frames(59);
        EXPECT_EQ(g().combo, c.combo) << "checked only at timer 0";
        frames(1);
        EXPECT_EQ(g().combo, c.crate ? 0 : c.combo);
        if (crates) EXPECT_EQ(warnings(), c.crate ? 1 : 0);
        // at most one per ring, and the total builds up again from 0
        g().combo += 5;
        // Stops at frame 359, one short of the next timer 0 at 360, where a combo of 45 at level 4
        // would bring a crate.
        frames(299);
        EXPECT_EQ(g().combo, (c.crate ? 0 : c.combo) + 5);
    }
}

TEST_F(SpawnerTest, ScrZombieCreatesTheKindAtTheTop) {
    struct Case {
        int kind;
        const char* name;
    };
    const Case cases[] = {{0, nullptr}, {1, "objZombie1"}, {2, "objZombie2"}, {3, "objZombie3"}, {4, nullptr}, {-1, nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        const int before = count<objZombie>();
        Entity* e = scrZombie(c.kind);
        if (!c.name) {
            EXPECT_EQ(e, nullptr);
            EXPECT_EQ(count<objZombie>(), before);
            continue;
        }
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(std::string(e->kind()), c.name);
        EXPECT_EQ(e->y, -32);
        EXPECT_GE(e->x, 40);
        EXPECT_LT(e->x, 600);
    }
    // The limits start outside the range, so the first draw replaces both. The 300 draws must come
    // within 20 of each end of 40 to 600, which a narrower range would fail.
    double lo = 1e9, hi = -1e9;
    for (int i = 0; i < 300; ++i) {
        Entity* e = scrZombie(2);
        lo = std::min(lo, e->x);
        hi = std::max(hi, e->x);
        world->destroy(*e);
    }
    EXPECT_LT(lo, 60);
    EXPECT_GT(hi, 580);
}

TEST_F(SpawnerTest, ScrObjectAnnouncesACrateOnlyForOne) {
    EXPECT_EQ(scrObject(0), nullptr);
    EXPECT_EQ(scrObject(2), nullptr);
    Entity* e = scrObject(1);
    if (!kindExists("objAttention")) {
        EXPECT_EQ(e, nullptr) << "nothing to create yet";
        return;
    }
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(std::string(e->kind()), "objAttention");
    EXPECT_GE(e->x, 40);
    EXPECT_LT(e->x, 600);
    // Entity fields are reached by name through a visitor, with one overload per type. This one
    // keeps the string called obj, the kind the warning stands for, and ignores the rest.
    struct Obj : FieldVisitor {
        std::string obj;
        void operator()(const char* n, std::string& v) override {
            if (std::string(n) == "obj") obj = v;
        }
        void operator()(const char*, double&) override {}
        void operator()(const char*, int&) override {}
        void operator()(const char*, Value&) override {}
        void operator()(const char*, Ref&) override {}
        void operator()(const char*, std::vector<double>&) override {}
    } read;
    e->fields(read);
    EXPECT_EQ(read.obj, "objCassa");
}

TEST_F(SpawnerTest, FreshSeedAtCreationRepeatableForOneSeed) {
    // Makes a level 1 spawner and returns the x of its first zombie, which timer 0 sends at frame
    // 60. Earlier zombies are cleared, so the loop finds that one.
    auto firstX = [&] {
        spawnerAt(1);
        const auto s = spawnsOver(60);
        EXPECT_EQ(total(s), 1);
        double x = 0;
        world->each<objZombie>([&](objZombie& z) { x = z.x; });
        return x;
    };
    world->random().seed(5);
    // Runs after the seeding in both rounds, so that whatever it draws from the stream is the same
    // each time.
    clear();
    const double a = firstX();
    world->random().seed(5);
    clear();
    const double b = firstX();
    EXPECT_EQ(a, b) << "the same seed repeats the run";
    Random again;  // the stream the spawn would draw from without a fresh seed
    again.seed(5);
    // Together with the equality above: the fresh seed changes the stream, yet it repeats with the
    // world's seed, so it cannot come from a clock.
    EXPECT_NE(a, again.real(40, 600)) << "the spawner draws from a fresh seed";
}

TEST_F(SpawnerTest, RemovingTheSpawnerStopsTheRing) {
    auto& s = spawnerAt(13);
    // Timer 0 has ended and timer 1 has 20 frames left, so the spawner is removed in the middle of
    // a count. Its first three zombies are already in seen_.
    spawnsOver(100);
    world->destroy(s);
    EXPECT_EQ(total(spawnsOver(600)), 0);
}

}  // namespace
}  // namespace gv::test
