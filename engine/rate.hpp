// engine/rate.hpp: the frame rate R in the game's own words. A timer of k
// seconds counts k × R frames; a rate of k per second is applied as k / R each
// frame; an amount the design gives as R × k each frame grows with R. Rules the
// design gives "per frame" use no helper at all. A push given for one physics
// step goes through stepForce, so it is the same impulse at every physics speed.
#pragma once
#include "engine/world.hpp"
#include <algorithm>
#include <cmath>

namespace gv {

/// k seconds as a count of frames at the current room rate R (k × R).
inline double framesFor(double seconds) { return seconds * world().fps(); }
/// k seconds as a count of frames at `rate` frames a second (k × rate).
inline double framesFor(double seconds, double rate) { return seconds * rate; }
/// A rate of k per second as the amount to apply each frame (k / R).
inline double perFrame(double perSecond) { return perSecond / world().fps(); }
/// A rate of k per second as the amount to apply each frame at `rate` frames a second.
inline double perFrame(double perSecond, double rate) { return perSecond / rate; }
/// R × k, an amount applied each frame that the design scales up with the frame rate.
inline double timesR(double k) { return k * world().fps(); }

/// The frame rate the platform measured, or R until it has measured one: for the rules the
/// design paces by the frames actually shown.
inline double measuredFps() {
    const double f = world().system().fpsReal();
    return f > 0 ? f : world().fps();
}

/// Runs the physics at one step a frame: R steps a second.
inline void physicsEveryFrame() { world().setPhysicsSpeed(world().fps()); }
/// Whether the physics is frozen: no step runs, so no force is spent.
inline bool physicsFrozen() { return world().physicsSpeed() <= 0; }
/// Physics steps a second: the physics speed, or R while it is frozen (a push given then is
/// spent by the first step once it runs again).
inline double stepsPerSecond() { return physicsFrozen() ? world().fps() : world().physicsSpeed(); }
/// Physics steps in one frame, at least one.
inline double stepsPerFrame() { return std::max(1.0, std::round(world().physicsSpeed() / world().fps())); }

/// The one way to push a body for one physics step: the force, newtons, that gives the impulse
/// of `newtons` acting for 1/`per` of a second. With per = 1 `newtons` is the impulse itself,
/// in newton-seconds; with per = R it is a force that acts for one frame (frameForce).
inline double stepForce(double newtons, double per = 1) { return newtons * stepsPerSecond() / per; }
/// A force of `newtons` acting for one frame, given in one physics step.
inline double frameForce(double newtons) { return stepForce(newtons, world().fps()); }
/// A force of `newtons` held for the whole frame, given in the frame's first physics step
/// (a force lasts one step), so that every step of the frame counts.
inline double steadyForce(double newtons) { return stepsPerFrame() * newtons; }

}  // namespace gv
