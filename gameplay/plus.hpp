// gameplay/plus.hpp: the combo pop-up: grows from nothing, fades once half size, then goes.
// Events: create, step, draw.
#pragma once
#include "engine/entity.hpp"

namespace gv {

class objPlus : public Entity {
    GV_KIND(objPlus, Entity)
public:
    int frame = 0;             ///< frame of sprPlus shown: combo - 1 (clamped to the last frame when drawn)
    double scale = 0;          ///< both axes; grows by 1 / (1.5 F) per frame, F the measured frame rate
    double opacity = 1;        ///< falls by 1 / F per frame once the scale is 0.5 or more

    void onCreate() override;
    void onStep() override;
    void onDraw(Canvas& canvas) override;
    void fields(FieldVisitor& v) override;
};

}  // namespace gv
