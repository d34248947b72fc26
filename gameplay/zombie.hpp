// gameplay/zombie.hpp: the parachuting zombies: the common kind objZombie and its three kinds,
// which drift down, turn toward their motion and are knocked out by armed cats.
// Events: create, step, timer 0 (side push), contact (a cat), draw, destroy.
#pragma once
#include "engine/entity.hpp"

namespace gv {

/// The common kind of the three zombie kinds: fields, the frame rule, the knock-out by an
/// armed cat and the removal effects. Never created itself.
class objZombie : public Entity {
    GV_KIND(objZombie, Entity)
public:
    static constexpr int kPushTimer = 0;         ///< timer slot of the 10-second side push
    static constexpr double kPushDelay = 10;     ///< seconds from creation to the side push
    static constexpr double kLandingLine = 1000; ///< units: below it the zombie has landed
    static constexpr double kBaseStep = 1.8;     ///< degrees of body rotation per frame toward the target
    static constexpr double kWobble = 0.5;       ///< degrees clockwise added every second frame
    static constexpr double kShardLine = 976;    ///< units: removed at or above it, stone shards fly too
    static constexpr int kPuffParticles = 5;
    static constexpr int kShardParticles = 5;
    static constexpr double kFlingX = 700;       ///< newtons, sideways push on the dead variant
    static constexpr double kFlingY = 500;       ///< newtons, vertical push on the dead variant
    static constexpr double kFlingDx = 10;       ///< units, the push's point beside the dead variant
    static constexpr double kFlingDy = 40;       ///< units, the push's point below the dead variant

    int p = 0;          ///< parachute colour: frame of sprParachute_1, 0 to 5
    int z = 0;          ///< body frame of the kind's body sprite
    double aimdir = 0;  ///< degrees counter-clockwise: the reverse of the motion, fixed once landed
    int landing = 0;    ///< 1 once the zombie has passed below y 1000
    int valve = 1;      ///< wobble toggle
    double yx = 0;      ///< extra turning step per frame, degrees, set at landing

    /// Draws p, sets up the body and starts the side-push timer; the kinds add their start of motion.
    void onCreate() override;
    /// The frame rule: aimdir, landing, turning toward the target, wobble, depth limit.
    void onStep() override;
    void onTimer(int i) override;
    /// An armed cat knocks the zombie out. (The cat scores the hit by its own rule, which the
    /// engine runs for the same frame whichever side it calls first.)
    void onContact(Entity& other) override;
    /// Smoke puff, and stone shards unless below y 976.
    void onDestroy() override;
    void fields(FieldVisitor& v) override;

    /// The kind's rotation target for the present aimdir, degrees clockwise, not yet rounded.
    virtual double rotationTarget() const = 0;
    /// `yx` once landed: 1 for kind 1, 10 for kinds 2 and 3.
    virtual double landedStep() const = 0;
    /// Removed once y exceeds this, units.
    virtual double depthLimit() const = 0;
    /// Creates the kind's dead variant at (x, y) with this zombie's p, z and body rotation.
    virtual Entity& createDead() = 0;
    /// The side push when the 10-second timer ends: a sideways force, newtons.
    virtual double sidePush() = 0;

    /// The body rotation, degrees clockwise, as the turning rule keeps it: exact, although the
    /// body itself holds it in single precision. A turn given to the body from outside is taken
    /// over, to 1/10000 degree.
    double bodyRotation();
    void setBodyRotation(double degrees);

private:
    double turn_ = 0;  ///< exact copy of the body rotation, degrees clockwise

protected:
    /// The body for this kind: mass, damping and whether it has the parachute's pull.
    void makeZombieBody(double mass, double damping);
};

/// Kind 1: parachute, thrown sideways and down at creation, then drifting on its canopy.
class objZombie1 final : public objZombie {
    GV_KIND(objZombie1, objZombie)
public:
    static constexpr double kDrawTurn = 1.1;  ///< drawn turned this much further than the body
    static constexpr double kTargetOffset = 300;
    static constexpr double kStartDownMin = 1400, kStartDownMax = 1500;  ///< newtons

    void onCreate() override;
    /// Adds the parachute's steady pull, then the common frame rule.
    void onStep() override;
    void onDraw(Canvas& canvas) override;
    double rotationTarget() const override { return aimdir - kTargetOffset; }
    double landedStep() const override { return 1; }
    double depthLimit() const override { return 1200; }
    Entity& createDead() override;
    double sidePush() override;
};

/// Kind 2: falls at 150 to 200 units per second, no parachute.
class objZombie2 final : public objZombie {
    GV_KIND(objZombie2, objZombie)
public:
    static constexpr double kSpeedMin = 150, kSpeedMax = 200;  ///< units per second, downward
    static constexpr double kPushMax = 500;                    ///< newtons, side push in -this..this

    void onCreate() override;
    void onDraw(Canvas& canvas) override;
    double rotationTarget() const override { return 90 - aimdir; }
    double landedStep() const override { return 10; }
    double depthLimit() const override { return 1200; }
    Entity& createDead() override;
    double sidePush() override;
};

/// Kind 3: falls at 100 to 150 units per second, sinks deeper before it is removed.
class objZombie3 final : public objZombie {
    GV_KIND(objZombie3, objZombie)
public:
    static constexpr double kSpeedMin = 100, kSpeedMax = 150;  ///< units per second, downward
    static constexpr double kPushMax = 500;                    ///< newtons, side push in -this..this

    void onCreate() override;
    void onDraw(Canvas& canvas) override;
    double rotationTarget() const override { return 90 - aimdir; }
    double landedStep() const override { return 10; }
    double depthLimit() const override { return 1500; }
    Entity& createDead() override;
    double sidePush() override;
};

}  // namespace gv
