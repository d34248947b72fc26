// frame/sound.cpp: plain and positioned play of cues, and particle bursts.
#include "frame/sound.hpp"
#include "engine/world.hpp"
#include "frame/globals.hpp"

namespace gv {

namespace {
constexpr double kRefDistance = 100, kMaxDistance = 300, kFalloff = 1;
}

SoundId SoundPlay(const std::string& cue) { return world().audio().play(cue, 0, false); }

SoundId playPlain(const std::string& cue, int priority, bool loop) { return world().audio().play(cue, priority, loop); }

SoundId playPositioned(const std::string& cue, double x, double y, bool loop, int priority) {
    return world().audio().playAt(cue, x, y, 0, kRefDistance, kMaxDistance, kFalloff, loop, priority);
}

void stopCue(const std::string& cue) { world().audio().stop(cue); }

bool audioOn() { return global().audio == 1; }

void burst(const char* type, double x, double y, int n) {
    world().particles().burst(type, x, y, n, world().random());
    world().system().particlesEmitted(type, n, x, y);
}

}  // namespace gv
