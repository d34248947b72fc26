// ui/kit/checkbox.cpp: the kit check box.
#include "ui/kit/checkbox.hpp"
#include "ui/kit/metrics.hpp"
#include "ui/kit/ui_hook.hpp"

namespace gv {

// Keeps a 0 or 1 state that a press flips and that picks the sprite image, with the caption drawn
// beside the box.
GV_REGISTER_KIND(Checkbox_Base);

void Checkbox_Base::onCreate() {
    Super::onCreate();
    if (sprite.empty()) sprite = "sprCheckbox";
    imageSpeed = 0;
    enabled = 1;
    text = "default";
    checked = 0;
}

void Checkbox_Base::onPress() {
    // The hit test keeps a box covered by another entity from flipping when the press reaches
    // both.
    if (ui_hook(*this)) checked = checked ? 0 : 1;
}

void Checkbox_Base::onDraw(Canvas& canvas) {
    if (enabled != 1) return;
    canvas.sprite(sprite, checked == 1 ? 1 : 0, x, y, xscale, yscale, angle, blend, alpha);
    canvas.setFont("bryant_m");
    canvas.setAlign(HAlign::Left, VAlign::Top);
    const double h = textHeight("bryant_m", text);
    // With a box 40 high and text 20 high, the caption's top is y + 20 - 10 - 3 = y + 7.
    canvas.text(x + kCaptionDx, y + placedHeight(*this) / 2 - h / 2 - kCaptionRaise, text, kWhite, 1);
}

void Checkbox_Base::fields(FieldVisitor& v) {
    Super::fields(v);
    v("enabled", enabled);
    v("text", text);
    v("checked", checked);
}

}  // namespace gv
