// ui/windows/window_button.cpp: the window-button look.
#include "ui/windows/window_button.hpp"
#include "engine/world.hpp"
#include "ui/kit/metrics.hpp"

namespace gv {

// Draws a tinted sprite with a centred white caption, or nothing while `shown()` is false; a
// sprite name set before `onCreate` runs is kept.
void Button_Window::onCreate() {
    if (sprite.empty()) sprite = "sprWindowButton";
    Super::onCreate();
}

void Button_Window::onDraw(Canvas& canvas) {
    if (!shown()) return;
    canvas.sprite(sprite, static_cast<int>(imageIndex), x, y, 1, 1, 0, static_cast<Color>(col), 1);
    canvas.setFont("bryant_32");
    canvas.setAlign(HAlign::Center, VAlign::Top);
    const double h = textHeight("bryant_32", text);
    // Top alignment makes y the caption's upper edge, so half its height comes off the middle.
    canvas.text(x + placedWidth(*this) / 2, y + placedHeight(*this) / 2 - h / 2, text, kWhite, 1);
    canvas.setAlign(HAlign::Left, VAlign::Top);
}

void Button_Window::fields(FieldVisitor& v) {
    Super::fields(v);
    v("col", col);
}

}  // namespace gv
