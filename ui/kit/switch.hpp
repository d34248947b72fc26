// ui/kit/switch.hpp: the kit switch `Switch_Base`: a press on it flips `on`, every press clicks,
// the knob eases toward its side. Events: create, step, press, draw.
#pragma once
#include "ui/kit/component_base.hpp"

namespace gv {

class Switch_Base : public ui_component_base {
    GV_KIND(Switch_Base, ui_component_base)
public:
    static constexpr double kKnobTravel = 51;  ///< knob offset when on, units
    static constexpr double kKnobEase = 0.1;   ///< share of the remaining distance per frame
    static constexpr double kKnobDx = 17, kKnobDy = 11;  ///< knob's place at offset 0, from (x, y)

    int on = 1;
    double bulletx = 0;  ///< knob offset, units

    void onCreate() override;
    void onStep() override;
    void onPress() override;
    void onDraw(Canvas& canvas) override;
    void fields(FieldVisitor& v) override;
};

}  // namespace gv
