// gameplay/logo.hpp: the title logo objZombieLogo: sinks into view, rocks, starts the run when
// a cat first hits it, then flies off. Events: create, timer 0, step, contact with a cat, draw.
#pragma once
#include "engine/entity.hpp"

namespace gv {

class objZombieLogo final : public Entity {
    GV_KIND(objZombieLogo, Entity)
public:
    static constexpr double kRestBelowViewTop = 180;  ///< units from view y to the resting height
    static constexpr double kSpeed = 400;          ///< units per second, sinking and leaving
    static constexpr double kGoneY = -200;         ///< units: removed once it has risen this far
    static constexpr double kFadeRate = 3;         ///< hint opacity per second
    static constexpr double kRockRate = 3;         ///< degrees per second
    static constexpr double kRockLimit = 2;        ///< degrees either way
    static constexpr double kRereadSeconds = 2;    ///< when yref is read again
    static constexpr double kHintTop = 578;        ///< units, fixed height of the hint's top
    static constexpr int kHitParticles = 5;        ///< smoke and shards of each contact frame

    double yref = 0;    ///< resting height, units
    int go = 0;         ///< 1 once a cat has hit it: the run has started and the logo leaves
    double calpha = 0;  ///< hint opacity; drawn as at most 1
    double rotx = 0;    ///< rocking angle, degrees clockwise (the body rotation)
    int rota = 1;       ///< 1 turning clockwise, 0 turning back

    void onCreate() override;
    void onTimer(int timer) override;
    void onStep() override;
    void onContact(Entity& other) override;
    void onDraw(Canvas& canvas) override;
    void fields(FieldVisitor& v) override {
        v("yref", yref);
        v("go", go);
        v("calpha", calpha);
        v("rotx", rotx);
        v("rota", rota);
    }
};

}  // namespace gv
