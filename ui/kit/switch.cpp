// ui/kit/switch.cpp: the kit switch.
#include "ui/kit/switch.hpp"
#include "frame/sound.hpp"
#include "ui/kit/ui_hook.hpp"

namespace gv {

// A press flips the state at once, and the knob catches up over the following steps, so the sprite
// image changes before the knob arrives.
GV_REGISTER_KIND(Switch_Base);

void Switch_Base::onCreate() {
    Super::onCreate();
    if (sprite.empty()) sprite = "sprSwitch";
    imageSpeed = 0;
    on = 1;
    // The switch starts on with its knob at the off side, so the knob slides across after
    // creation.
    bulletx = 0;
}

void Switch_Base::onStep() {
    Super::onStep();
    const double target = on == 1 ? kKnobTravel : 0;
    // From 0 toward 51 the knob goes to 5.1, then 9.69, slowing as it nears.
    bulletx += (target - bulletx) * kKnobEase;
}

void Switch_Base::onPress() {
    if (ui_hook(*this)) on = on ? 0 : 1;
    // The click answers every press, toggled or not.
    playClick(x, y);
}

void Switch_Base::onDraw(Canvas& canvas) {
    canvas.sprite(sprite, on == 1 ? 1 : 0, x, y, xscale, yscale, angle, blend, alpha);
    canvas.sprite("swi_Switch", 0, x + bulletx + kKnobDx, y + kKnobDy);
}

void Switch_Base::fields(FieldVisitor& v) {
    Super::fields(v);
    v("on", on);
    v("bulletx", bulletx);
}

}  // namespace gv
