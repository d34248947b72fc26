// gameplay/zombie_feel.hpp: how the zombies' and dead variants' bodies fall and fly: masses,
// damping, the parachute's steady pull and the body shapes, kept in one place to tune.
#pragma once

namespace gv::zombie_feel {

/// Frames per second the one-off forces are written for: a force of F newtons applied "once"
/// acts for one step of 1 / this second, whatever the physics speed, so the throw is the same
/// impulse (F / 60 newton-seconds) at every frame rate.
inline constexpr double kOneOffForceRate = 60;

// ---- kind 1: a parachutist. Its start force throws it sideways and down; damping (the
// canopy's drag) then bleeds the throw off while a steady pull of its own sinks it at the
// parachute's speed. The world's gravity stays 0; this pull is the zombie's alone.

/// kg. With the start force (up to 1300 N sideways for one 1/60 s step) it drifts at most
/// about 120 units sideways before the drag has eaten the throw.
inline constexpr double kParachuteMass = 3;
/// Per second (Box2D linear damping): the canopy's drag.
inline constexpr double kParachuteDamping = 2;
/// Units per second: the steady sinking speed the pull and the drag settle on.
inline constexpr double kParachuteSinkSpeed = 100;

// ---- kinds 2 and 3: keep the start speed they are given: no pull, no drag.

/// kg, for kinds 2 and 3 (the side push and a cat's bounce change their speed by force / mass).
inline constexpr double kFallerMass = 3;

// ---- every live zombie's body

/// Units: a circle around the sprite's origin, about the zombie's torso.
inline constexpr double kBodyRadius = 26;
inline constexpr double kFriction = 0.2;
inline constexpr double kRestitution = 0.3;

// ---- dead variants: flung by one force at an off-centre point, so they tumble as they fly.

/// kg: the fling of 700 N sideways for one step gives about 120 units per second.
inline constexpr double kDeadMass = 3;
/// Per second: a little drag, so the fling slows while the body shrinks away.
inline constexpr double kDeadDamping = 0.5;
inline constexpr double kDeadAngularDamping = 0.5;

}  // namespace gv::zombie_feel
