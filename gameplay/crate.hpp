// gameplay/crate.hpp: supply crates: the blinking warning, the falling crate an armed cat breaks
// for a life, and the rising pick-up effect. Events: create, step, timer, contact, draw, destroy.
#pragma once
#include "engine/entity.hpp"
#include <string>

namespace gv {

/// The warning marker at the top of the view: blinks with a looping alarm, then drops a crate.
class objAttention final : public Entity {
    GV_KIND(objAttention, Entity)
public:
    static constexpr int kDropTimer = 0;       ///< timer slot of the drop
    static constexpr double kDropDelay = 3;    ///< seconds from creation to the drop
    static constexpr double kBlinkRate = 3;    ///< opacity change per second
    static constexpr double kBlinkLow = 0.5;   ///< the blink turns upward below this opacity
    static constexpr double kBlinkHigh = 1;    ///< the blink turns downward above this opacity
    static constexpr double kAlarmGain = 0.3;
    static constexpr int kAlarmPriority = 5;
    static constexpr double kStandBelowTop = 10;  ///< units below the creation point
    static constexpr double kDropAbove = 64;      ///< crate dropped this far above the marker's y, units

    std::string obj;  ///< kind dropped when the timer ends
    int add = 1;      ///< blink direction: 1 = opacity rising, 0 = falling
    // The marker's opacity is the entity's own `alpha`.

    void onCreate() override;
    void onStep() override;
    void onTimer(int i) override;
    void onDraw(Canvas& canvas) override;
    void onDestroy() override;
    void fields(FieldVisitor& v) override {
        v("obj", obj);
        v("alpha", alpha);
        v("add", add);
    }
};

/// The falling, spinning crate. Only cats meet its body; an armed cat breaks it.
class objCassa final : public Entity {
    GV_KIND(objCassa, Entity)
public:
    static constexpr int kPushTimer = 0;         ///< timer slot of the side push
    static constexpr double kPushDelay = 10;     ///< seconds from creation to the side push
    static constexpr double kPushForce = 500;    ///< the push is uniform in -this..this newtons, sideways
    static constexpr double kFallMin = 300;      ///< start speed, units per second downward
    static constexpr double kFallMax = 400;
    static constexpr double kGoneBelow = 1200;   ///< removed once its y is greater, units
    static constexpr double kPickupLine = 1024;  ///< a break at this y or above gives a life, units
    static constexpr int kBreakPriority = 4;
    static constexpr int kShards = 5;

    int rnds = 1;  ///< spin, degrees of body rotation (clockwise) added every frame: -1 or +1
    int z = 0;     ///< frame of the crate sprite

    void onCreate() override;
    void onStep() override;
    void onTimer(int i) override;
    void onContact(Entity& other) override;
    void onDraw(Canvas& canvas) override;
    void onDestroy() override;
    void fields(FieldVisitor& v) override {
        v("rnds", rnds);
        v("z", z);
    }
};

/// The pick-up effect of a broken crate: rises, grows from 1 to 2 and fades out.
class objAdd_cassa final : public Entity {
    GV_KIND(objAdd_cassa, Entity)
public:
    static constexpr double kShrink = 0.02;     ///< scale lost per frame
    static constexpr double kRiseSpeed = 100;   ///< units per second, upward

    double scale = 1;  ///< falls from 1; drawn size is 2 - scale, opacity is scale
    int z = 0;         ///< frame of the pick-up sprite

    void onCreate() override;
    void onStep() override;
    void onDraw(Canvas& canvas) override;
    void fields(FieldVisitor& v) override {
        v("scale", scale);
        v("z", z);
    }
};

}  // namespace gv
