// frame/sound.hpp: the ways the game plays its cues: plain, and positioned
// with the game's fixed distance model.
#pragma once
#include "engine/audio.hpp"
#include <string>

namespace gv {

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

/// Particle types, defined at game start.
inline constexpr const char* kWoodShard = "woodShard";
inline constexpr const char* kStoneShard = "stoneShard";
inline constexpr const char* kSmokePuff = "smokePuffParticle";
/// Emits a burst of n particles of a type at (x, y).
void burst(const char* type, double x, double y, int n);

}  // namespace gv
