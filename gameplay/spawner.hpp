// gameplay/spawner.hpp: the zombie spawner of a run, a ring of five one-second timers, and the
// level worked out from the score. Events: create, timers 0 to 4.
#pragma once
#include "engine/entity.hpp"
#include <initializer_list>
#include <limits>

namespace gv {

/// A row's `fromLevel` when it comes at any level, even one read from a damaged state below 1.
inline constexpr int kAnyLevel = std::numeric_limits<int>::min();

/// One row of the spawner's ring: when timer `timer` runs at level `fromLevel` or above, one
/// zombie comes, its kind (1, 2 or 3) drawn from `kinds` with equal odds per entry (a row of
/// one kind draws nothing for it).
struct SpawnRow {
    int timer;
    int fromLevel;
    std::initializer_list<int> kinds;
};

/// The ring's rows, in the order a timer's rows are drawn.
inline constexpr SpawnRow kSpawnRows[] = {
    {0, kAnyLevel, {1}}, {0, 5, {1}}, {0, 10, {1}},
    {1, 2, {1}}, {1, 9, {1}},
    {2, kAnyLevel, {1, 1, 1, 2, 3, 1, 1, 1, 3}}, {2, 6, {1, 2, 3}}, {2, 11, {3, 2, 3}},
    {3, 4, {1}}, {3, 10, {1}},
    {4, 5, {1}}, {4, 8, {1}}, {4, 13, {1}},
};

/// Sends the zombies of a run; exists only while a run is under way.
class spawner_zombie final : public Entity {
    GV_KIND(spawner_zombie, Entity)
public:
    static constexpr int kRingTimers = 5;     ///< timers 0 to 4, one running at a time
    static constexpr double kRingStep = 1;    ///< seconds each timer runs
    static constexpr int kCratePerLevel = 10; ///< a combo total above level x this brings a crate

    int livello = 1;  ///< the level as last read from the global `level` (at timers 0 and 1)

    /// Level 1, a fresh seed, timer 0 started.
    void onCreate() override;
    /// Spawns by the timer's rows (timers 0 and 1 read the level first, timer 4 sets it from the
    /// score after), starts the next timer of the ring, and at timer 0 sends a crate for a
    /// combo above the level's share.
    void onTimer(int i) override;
    void fields(FieldVisitor& v) override { v("livello", livello); }
};

/// Creates one zombie of the kind (1, 2 or 3) at (x, -32), x uniform in 40 to 600; any other
/// kind creates nothing. Returns the zombie, or nullptr.
Entity* scrZombie(int kind);
/// For 1: a crate warning `objAttention` at (x, view y), x uniform in 40 to 600, set to drop
/// the supply crate `objCassa`. Any other number creates nothing. Returns it, or nullptr.
Entity* scrObject(int what);
/// Sets the global `level` (1 to 13) from the global `score`.
void checkLevel();
/// The level for a score: the highest row whose threshold the score strictly exceeds.
int levelForScore(double score);

}  // namespace gv
