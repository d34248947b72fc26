// ui/kit/titled_window.cpp: the titled window's look.
#include "ui/kit/titled_window.hpp"
#include "ui/kit/metrics.hpp"

namespace gv {

// Adds a title to the base window's behaviour, drawn after the sprite so that it lies on top.
GV_REGISTER_KIND(Window_Base);

void Window_Base::onCreate() {
    Super::onCreate();
    text = "unnamed";
}

void Window_Base::onDraw(Canvas& canvas) {
    drawSelf(canvas);
    const double W = placedWidth(*this);
    canvas.setFont("fnt_WindowTitle");
    canvas.setAlign(HAlign::Left, VAlign::Top);
    const double w = textWidth("fnt_WindowTitle", text);
    // With a window 203 wide and a title 60 wide, the text starts at x - 30 + 100 = x + 70.
    canvas.text(x - w / 2 + W / kCentreDivisor, y + kTitleTop, text, kWhite, 1);
}

void Window_Base::fields(FieldVisitor& v) {
    Super::fields(v);
    v("text", text);
}

}  // namespace gv
