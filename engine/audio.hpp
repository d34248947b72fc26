// engine/audio.hpp: what the game plays sound with.
#pragma once
#include "engine/calls.hpp"
#include <string>

namespace gv {

/// A playing instance; 0 when nothing played.
using SoundId = long;

/// The audio interface: the calls of engine/platform_calls.inc's Audio part.
class Audio {
public:
    virtual ~Audio() = default;
#define GV_AUDIO_CALL GV_PURE_CALL
#include "engine/platform_calls.inc"
};

}  // namespace gv
