// ui/kit/button.cpp: the kit button's looks.
#include "ui/kit/button.hpp"
#include "ui/kit/metrics.hpp"
#include "ui/kit/ui_hook.hpp"

namespace gv {

// Switches between two sprite images for the pressed look and draws the caption over them. A press
// counts only when the hit test finds this button, while a release or the pointer leaving restores
// the normal image without a test.
GV_REGISTER_KIND(Button_Base);

void Button_Base::onCreate() {
    Super::onCreate();
    if (sprite.empty()) sprite = "sprButton";
    imageSpeed = 0;  // image 0 normal, 1 pressed; never animated
    imageIndex = 0;
    enabled = 1;
    text = "default";
}

void Button_Base::onPress() {
    if (ui_hook(*this)) imageIndex = 1;
}

void Button_Base::onRelease() {
    // The base release is what takes the focus.
    Super::onRelease();
    imageIndex = 0;
}

void Button_Base::onLeave() { imageIndex = 0; }

void Button_Base::onDraw(Canvas& canvas) {
    if (enabled == 1) drawSelf(canvas);
    else canvas.sprite("btn_Disabled", 0, x, y, xscale, yscale, angle, kDisabledTint, 1);
    canvas.setFont("fnt_Button");
    canvas.setAlign(HAlign::Left, VAlign::Top);
    const double w = textWidth("fnt_Button", text), h = textHeight("fnt_Button", text);
    // With a placed width of 203 and a caption 100 wide, the text starts at x - 50 + 100 = x + 50.
    canvas.text(x - w / 2 + placedWidth(*this) / kCentreDivisor, y + placedHeight(*this) / 2 - h / 2, text, kWhite, 1);
}

void Button_Base::fields(FieldVisitor& v) {
    Super::fields(v);
    v("enabled", enabled);
    v("text", text);
}

}  // namespace gv
