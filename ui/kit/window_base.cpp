// ui/kit/window_base.cpp: focus, depth and dragging of kit windows.
#include "ui/kit/window_base.hpp"
#include "engine/world.hpp"
#include "ui/kit/component_base.hpp"
#include "ui/kit/ui_hook.hpp"

namespace gv {

// Moves the focus among windows and drags the focused one. A press that hits the window brings it
// to the front and records the grip, each step eases it toward the pointer, and a release ends the
// drag.
GV_REGISTER_KIND(ui_window_base);

namespace {
double lerp(double a, double b, double t) { return a + (b - a) * t; }
}  // namespace

void sendAllWindowsBack() {
    world().each<ui_window_base>([](ui_window_base& w) {
        w.focused = 0;
        w.depth = ui_window_base::kRearDepth;
    });
}

void unfocusAllComponents() {
    world().each<ui_component_base>([](ui_component_base& c) { c.focused = 0; });
}

void ui_window_base::onCreate() {
    start_x = x;
    start_y = y;
    focused = 0;
    movable = 1;
    dragging = 0;
    col = 0x000000;
}

void ui_window_base::onStep() {
    // Losing the focus or being made immovable halts the movement even while the drag flag is
    // still set.
    if (!dragging || !focused || !movable) return;
    const InputState& in = world().input();
    x = lerp(x, in.pointerX + drag_x_offset, kDragEase);
    y = lerp(y, in.pointerY + drag_y_offset, kDragEase);
}

void ui_window_base::onPress() {
    // A press on a component lying on the window finds the component, not the window.
    if (!isPointerHit(*this)) return;
    // This resets every window, this one included, so it must run before the focus and front depth
    // are set below.
    sendAllWindowsBack();
    unfocusAllComponents();
    focused = 1;
    depth = kFrontDepth;
    const InputState& in = world().input();
    // The grip keeps the window from jumping to the pointer: x 100 grabbed at 130 gives -30, so a
    // pointer at 180 pulls x toward 150.
    drag_x_offset = x - in.pointerX;
    drag_y_offset = y - in.pointerY;
    dragging = 1;
}

// No hit test here, so a drag ends even if another entity covers the pointer.
void ui_window_base::onRelease() { dragging = 0; }

void ui_window_base::fields(FieldVisitor& v) {
    v("start_x", start_x);
    v("start_y", start_y);
    v("active", focused);
    v("movable", movable);
    v("dragging", dragging);
    v("drag_x_offset", drag_x_offset);
    v("drag_y_offset", drag_y_offset);
    v("col", col);
}

}  // namespace gv
