// ui/windows/window_button.hpp: the buttons on the profile, settings and credits windows: kit
// buttons tinted `col` with a centred caption. Events: create, draw (and the kit button's).
#pragma once
#include "ui/kit/button.hpp"

namespace gv {

class Button_Window : public Button_Base {
    GV_KIND(Button_Window, Button_Base)
public:
    int col = 0xFFFFFF;  ///< tint, 0xRRGGBB

    void onCreate() override;
    /// The window-button look, replacing the kit's; nothing at all when hidden while disabled.
    void onDraw(Canvas& canvas) override;
    void fields(FieldVisitor& v) override;
    /// Whether the button is drawn (and so takes the gamepad's and the keyboard's focus).
    bool shown() const { return !hiddenWhenDisabled() || enabled == 1; }

protected:
    /// Whether the button is drawn only while `enabled` is 1.
    virtual bool hiddenWhenDisabled() const { return false; }
};

}  // namespace gv
