// engine/rate.hpp: the frame rate R in the game's own words. A timer of k
// seconds counts k × R frames; a rate of k per second is applied as k / R each
// frame; an amount the design gives as R × k each frame grows with R. Rules the
// design gives "per frame" use no helper at all.
#pragma once
#include "engine/world.hpp"

namespace gv {

/// k seconds as a count of frames at the current room rate R (k × R).
inline double framesFor(double seconds) { return seconds * world().fps(); }
/// A rate of k per second as the amount to apply each frame (k / R).
inline double perFrame(double perSecond) { return perSecond / world().fps(); }
/// R × k, an amount applied each frame that the design scales up with the frame rate.
inline double timesR(double k) { return k * world().fps(); }

}  // namespace gv
