// ui/windows/menu_pad.hpp: the gamepad and the keyboard on the home screen and in the open window:
// the D-pad or the arrows move the focus (Tab goes round in reading order), A, Enter or Space
// press the focused control as a finger would, and a ring marks it. The left stick stays the
// slingshot's; B and Escape are the Back key. Events: create, step, key, pad button, draw.
#pragma once
#include "engine/entity.hpp"
#include "frame/focus.hpp"

namespace gv {

class objMenuPad final : public Entity {
    GV_KIND(objMenuPad, Entity)
public:
    static constexpr double kDepth = -20000;  ///< over the windows and what lies on them

    Ref highlight;  ///< the focused home button or window control; none before the first key or button

    void onCreate() override;
    void onStep() override;
    void onKey(int key) override;
    void onPadButton(int button) override;
    void onDraw(Canvas& canvas) override;
    void fields(FieldVisitor& v) override { v("highlight", highlight); }

private:
    void step(FocusStep s);
    void press(Entity& e, bool home);
    Ref homeFocus_;  ///< the home button whose window the focus went into
};

}  // namespace gv
