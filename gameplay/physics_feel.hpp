// gameplay/physics_feel.hpp: how the shot feels: the cat's body and how the game's force numbers
// (the launch force 3 x pull, the cat's growing pull `grav`) turn into newtons. No events.
//
// The game counts its forces per frame, while the physics world integrates newtons over steps of
// 1 / (physics speed) seconds. Taken literally, the same shot would fly differently at 30 and
// 60 frames per second: a one-off force gives the impulse F x dt, and `grav` grows by 0.15 per
// frame, i.e. twice as fast per second at 60 as at 30. So the flight is defined in time, once:
//
//  - the launch force is a speed: a launch force of F gives the cat F x kLaunchSpeedPerForce
//    units per second (a full pull, 3 x 180 = 540, gives 1800 units per second, 30 units per
//    frame at 60 frames per second). The newtons applied for the one step are whatever gives
//    exactly that impulse to the cat's mass at the current physics speed.
//  - `grav` is an acceleration in units of kPullAccelPerGrav (300 units per second squared,
//    about 9.4 m/s2 at 32 units per metre, so `grav` 1 feels like plain gravity). Its growth
//    beyond its start value 1 is taken as 0.15 per frame at 60 frames per second, i.e. 9 per
//    second: at R frames per second the part above 1 is scaled by 60 / R. At 60 frames per
//    second the pull is simply `grav` x kPullAccelPerGrav, and at every R it is 1 + 9 t after t
//    seconds in flight.
//
// Measured flights from the pivot at y 890, at 60 and at 30 frames per second (tests/cat_test.cpp
// pins them): a full pull straight down leaves the top of the room after 0.60 s; a pull of 90
// peaks at y 471 (454 at 30); a full pull at 45 degrees leaves the side of the room 382 units
// out after 0.30 s, still rising, at about y 530.
#pragma once
#include "engine/rate.hpp"
#include "engine/units.hpp"

namespace gv::feel {

/// The cat's body: a circle of this radius, units.
inline constexpr double kCatRadius = 22;
/// The cat's mass, kg (fixed, whatever its size).
inline constexpr double kCatMass = 1.0;
inline constexpr double kCatFriction = 0.2;
inline constexpr double kCatRestitution = 0.3;

/// Launch speed per unit of launch force, units per second.
inline constexpr double kLaunchSpeedPerForce = 10.0 / 3.0;
/// Acceleration of the cat's own pull per unit of `grav`, units per second squared.
inline constexpr double kPullAccelPerGrav = 300;
/// The frame rate at which `grav`'s per-frame growth is counted as is.
inline constexpr double kReferenceFps = 60;
/// `grav` at the start of a flight.
inline constexpr double kGravStart = 1;

/// The impulse, newton-seconds, that gives the cat its launch speed for a launch force `force`
/// (mass x speed); the catapult gives it in one physics step (stepForce).
inline double launchImpulse(double force) { return kCatMass * toMetres(force * kLaunchSpeedPerForce); }

/// The cat's pull of size `grav`, newtons, acting for one frame (frameForce gives it in one
/// physics step). The growth of `grav` beyond its start counts per frame at 60 frames per
/// second, so it is taken as that much per second and applied per frame at R.
inline double pullNewtons(double grav) {
    const double g = kGravStart + perFrame((grav - kGravStart) * kReferenceFps);
    return kCatMass * toMetres(g * kPullAccelPerGrav);
}

}  // namespace gv::feel
