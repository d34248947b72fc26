// gameplay/spawner.cpp: the five-timer ring of the zombie spawner, the placing functions and
// the level table.
#include "gameplay/spawner.hpp"
#include "engine/rate.hpp"
#include "engine/world.hpp"
#include "frame/globals.hpp"
#include "gameplay/crate.hpp"
#include "gameplay/zombie.hpp"
#include <algorithm>
#include <array>
#include <cmath>

namespace gv {

GV_REGISTER_KIND(spawner_zombie);

namespace {
constexpr double kSpawnLeft = 40, kSpawnRight = 600;  // units: where newcomers may enter
constexpr double kSpawnY = -32;                       // units: just above the playfield
constexpr int kKind1 = 1, kKind2 = 2, kKind3 = 3;  // the zombie kinds scrZombie takes
constexpr int kCrate = 1;
// A level set from outside (a script, a damaged state) may be anything: far past the last
// threshold is the same as this, and what is not a number is the first level.
constexpr double kLevelCap = 1e6;

/// The global `level` as a whole level, without the undefined cast of a huge or NaN value.
int wholeLevel(double level) {
    if (std::isnan(level)) return 1;
    return static_cast<int>(std::clamp(level, -kLevelCap, kLevelCap));
}

/// Scores a level must exceed, strictly, from level 2 up (level 1 always holds).
constexpr std::array<double, 12> kLevelThresholds = {
    25, 50, 100, 200, 700, 2000, 20000, 50000, 100000, 1000000, 10000000, 50000000,
};
}  // namespace

int levelForScore(double score) {
    int level = 1;
    for (size_t i = 0; i < kLevelThresholds.size(); ++i)
        if (score > kLevelThresholds[i]) level = static_cast<int>(i) + 2;
    return level;
}

void checkLevel() { global().level = levelForScore(global().score); }

Entity* scrZombie(int kind) {
    World& w = world();
    if (kind != kKind1 && kind != kKind2 && kind != kKind3) return nullptr;
    const double x = w.random().real(kSpawnLeft, kSpawnRight);
    switch (kind) {
        case kKind1: return &w.create<objZombie1>(x, kSpawnY);
        case kKind2: return &w.create<objZombie2>(x, kSpawnY);
        default: return &w.create<objZombie3>(x, kSpawnY);
    }
}

Entity* scrObject(int what) {
    if (what != kCrate) return nullptr;
    World& w = world();
    const double x = w.random().real(kSpawnLeft, kSpawnRight);
    objAttention& warning = w.create<objAttention>(x, w.view().y);
    warning.obj = objCassa::kKindName;
    return &warning;
}

void spawner_zombie::onCreate() {
    global().level = 1;
    livello = 1;
    world().random().reseed();
    timers[0] = framesFor(kRingStep);
}

void spawner_zombie::onTimer(int i) {
    if (i < 0 || i >= kRingTimers) return;
    World& w = world();
    Globals& g = global();
    Random& r = w.random();
    auto startNext = [&] { timers[(i + 1) % kRingTimers] = framesFor(kRingStep); };
    // each row of this timer, in order: a row drawn from one kind makes no draw of its kind
    auto spawnRows = [&] {
        for (const SpawnRow& row : kSpawnRows)
            if (row.timer == i && livello >= row.fromLevel)
                scrZombie(row.kinds.size() == 1 ? *row.kinds.begin() : r.choose(row.kinds));
    };
    if (i == 0 || i == 1) livello = wholeLevel(g.level);
    spawnRows();
    if (i == 4) checkLevel();
    startNext();
    if (i == 0 && livello * kCratePerLevel < g.combo) {
        g.combo = 0;
        scrObject(kCrate);
    }
}

}  // namespace gv
