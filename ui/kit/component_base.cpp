// ui/kit/component_base.cpp: binding, following and focus of kit components.
#include "ui/kit/component_base.hpp"
#include "engine/world.hpp"
#include "ui/kit/ui_hook.hpp"
#include "ui/kit/window_base.hpp"

namespace gv {

// Ties a component to a window once, at creation, then recomputes its place and depth from that
// window on each step. A release that really hits the component moves the focus to it and raises
// its window.
GV_REGISTER_KIND(ui_component_base);

void ui_component_base::onCreate() { bind(); }
void ui_component_base::onStep() { follow(); }
void ui_component_base::onRelease() { takeFocus(); }

ui_window_base* ui_component_base::owner() { return world().get<ui_window_base>(window_owner); }

void ui_component_base::bind() {
    focused = 0;
    start_x = x;
    start_y = y;
    // Of several windows under the point, the one drawn on top.
    ui_window_base* best = nullptr;
    World& w = world();
    w.each<ui_window_base>([&](ui_window_base& win) {
        // A smaller depth is nearer the front; at equal depth the window visited later wins.
        if (best && win.depth > best->depth) return;
        if (w.hitTest(win, x, y)) best = &win;
    });
    window_owner = best ? best->ref() : Ref{};
}

void ui_component_base::follow() {
    ui_window_base* win = owner();
    if (!win) return;
    // Created at 120 on a window created at 100, the component stands at 170 once that window is
    // at 150.
    x = start_x - win->start_x + win->x;
    y = start_y - win->start_y + win->y;
    depth = win->depth - kAboveWindow;
}

void ui_component_base::takeFocus() {
    if (!ui_hook(*this)) return;
    // Everything is cleared first, so one component and at most its own window end up focused.
    unfocusAllComponents();
    focused = 1;
    if (ui_window_base* win = owner()) {
        sendAllWindowsBack();
        win->focused = 1;
        win->depth = ui_window_base::kFrontDepth;
    }
}

void ui_component_base::fields(FieldVisitor& v) {
    v("active", focused);
    v("start_x", start_x);
    v("start_y", start_y);
    v("window_owner", window_owner);
}

}  // namespace gv
