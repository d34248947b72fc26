// ui/kit/label.cpp: the kit label.
#include "ui/kit/label.hpp"
#include "ui/kit/metrics.hpp"

namespace gv {

GV_REGISTER_KIND(Label_Base);

void Label_Base::onCreate() {
    if (sprite.empty()) sprite = "sprLabel";
    text = "undefined";
}

void Label_Base::onDraw(Canvas& canvas) {
    // The sprite only gives the size and the shape.
    canvas.setFont("bryant_m");
    canvas.setAlign(HAlign::Left, VAlign::Top);
    const double h = textHeight("bryant_m", text);
    canvas.text(x, y + placedHeight(*this) / 2 - h / 2, text, kWhite, 1);
}

void Label_Base::fields(FieldVisitor& v) {
    Super::fields(v);
    v("text", text);
}

}  // namespace gv
