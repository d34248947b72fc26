// ui/kit/component_base.hpp: the kit component `ui_component_base`: binds at creation to the
// window under it, follows that window 5 depth units in front, takes the focus on a release.
// Events: create, step, release.
#pragma once
#include "engine/entity.hpp"

namespace gv {

class ui_window_base;

class ui_component_base : public Entity {
    GV_KIND(ui_component_base, Entity)
public:
    static constexpr double kAboveWindow = 5;  ///< depth units in front of its window

    int focused = 0;                  ///< `active`: this component has the focus
    double start_x = 0, start_y = 0;  ///< where the component was created, units
    Ref window_owner;                 ///< the window it lies on, fixed for its life; none if unbound

    void onCreate() override;
    void onStep() override;
    void onRelease() override;
    void fields(FieldVisitor& v) override;

    /// Its window, or nullptr when unbound (or the window is gone).
    ui_window_base* owner();

    /// Following: keep the creation offset to the window and stand just in front of it. Run by
    /// the step, and at once by whoever moves a window outside the frame's steps.
    void follow();

protected:
    /// Binding: remember the creation point and the window whose outline holds it.
    void bind();
    /// Focus, when this component is the pointer hit entity: it and its window come to the front.
    void takeFocus();
};

}  // namespace gv
