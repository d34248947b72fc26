// gameplay/zombie_dead.hpp: the knocked-out zombies: flung aside by one push, tumbling and
// shrinking away, meeting nothing. Events: create, step, draw.
#pragma once
#include "engine/entity.hpp"

namespace gv {

/// The common kind of the three dead variants.
class objZombieDead : public Entity {
    GV_KIND(objZombieDead, Entity)
public:
    static constexpr double kShrink = 0.02;  ///< scale lost per frame

    int p = 0;          ///< parachute colour, copied from the zombie
    int z = 0;          ///< body frame, copied from the zombie
    double scale = 1;   ///< both axes; removed once below 0

    /// Makes the body (meets nothing). The zombie then sets p, z and the body rotation.
    void onCreate() override;
    void onStep() override;
    void fields(FieldVisitor& v) override;
};

class objZombie1_dead final : public objZombieDead {
    GV_KIND(objZombie1_dead, objZombieDead)
public:
    void onDraw(Canvas& canvas) override;
};

class objZombie2_dead final : public objZombieDead {
    GV_KIND(objZombie2_dead, objZombieDead)
public:
    void onDraw(Canvas& canvas) override;
};

class objZombie3_dead final : public objZombieDead {
    GV_KIND(objZombie3_dead, objZombieDead)
public:
    void onDraw(Canvas& canvas) override;
};

}  // namespace gv
