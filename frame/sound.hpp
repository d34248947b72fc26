// frame/sound.hpp: the ways the game plays its cues: plain, and positioned
// with the game's fixed distance model.
#pragma once
#include "engine/audio.hpp"
#include <string>
#include <vector>

namespace gv {

/// Which setting must be 1 for a cue to start; callers test it before playing.
enum class Gate { Audio, Music, None };

/// One row of the game's cue table.
struct CueInfo {
    int number;        ///< the cue's number, 0 for the unnumbered ones
    const char* name;
    int priority;      ///< the usual priority; a caller may give another where the game says so
    bool loop;
    double gain;       ///< set on the instance as it starts; < 0 for none
    Gate gate;
};
/// Every cue the game plays.
const std::vector<CueInfo>& cueTable();
/// The row of a cue, or nullptr.
const CueInfo* cueInfo(const std::string& name);

/// Plays a cue plain, priority 0, once. Does not test `audio`: callers test the gate.
SoundId SoundPlay(const std::string& cue);
/// Plays a cue plain with a priority and loop flag. Does not test a gate.
SoundId playPlain(const std::string& cue, int priority, bool loop = false);
/// Plays a cue at (x, y, 0) with reference distance 100, maximum 300, fall-off 1.
SoundId playPositioned(const std::string& cue, double x, double y, bool loop, int priority);
/// Stops every playing instance of the cue.
void stopCue(const std::string& cue);
/// Whether effect cues may play (`audio` is 1).
bool audioOn();
/// The click of a control at (x, y), when effect cues may play.
void playClick(double x, double y);

/// Particle types, defined at game start.
inline constexpr const char* kWoodShard = "woodShard";
inline constexpr const char* kStoneShard = "stoneShard";
inline constexpr const char* kSmokePuff = "smokePuffParticle";
/// Emits a burst of n particles of a type at (x, y).
void burst(const char* type, double x, double y, int n);

}  // namespace gv
