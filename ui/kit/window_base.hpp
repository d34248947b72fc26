// ui/kit/window_base.hpp: the kit window `ui_window_base`: comes to the front on a press on its
// bare surface and trails the pointer while dragged. Events: create, step, press, release.
#pragma once
#include "engine/entity.hpp"

namespace gv {

class ui_window_base : public Entity {
    GV_KIND(ui_window_base, Entity)
public:
    static constexpr double kFrontDepth = -10000;  ///< the front window
    static constexpr double kRearDepth = -5000;    ///< every other window, once focus moved
    static constexpr double kDragEase = 0.1;       ///< share of the remaining distance per frame

    double start_x = 0, start_y = 0;  ///< where the window was created, units
    int focused = 0;                  ///< `active`: this is the front window
    int movable = 1;
    int dragging = 0;
    double drag_x_offset = 0, drag_y_offset = 0;  ///< window minus pointer at the drag's press, units
    int col = 0x000000;               ///< tint, 0xRRGGBB

    void onCreate() override;
    void onStep() override;
    void onPress() override;
    void onRelease() override;
    void fields(FieldVisitor& v) override;
};

/// Sends every window to the rear depth and takes every window's focus away.
void sendAllWindowsBack();
/// Takes the focus from every component.
void unfocusAllComponents();

}  // namespace gv
