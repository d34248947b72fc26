// ui/windows/credits_window.hpp: what lies on the credits window: the credits label and the
// website and privacy-information buttons, which act on every release without a click.
// Events: create, draw (label), release (buttons).
#pragma once
#include "ui/kit/component_base.hpp"
#include "ui/windows/window_button.hpp"
#include <string>

namespace gv {

/// The credits: the title, the rights notice and version, the two credited roles and names.
class label_credits final : public ui_component_base {
    GV_KIND(label_credits, ui_component_base)
public:
    static constexpr Color kRoleColour = 0x00FFFF;

    std::string text = "undefined";  ///< never shown; its line height places the lines

    void onCreate() override;
    void onDraw(Canvas& canvas) override;
    void fields(FieldVisitor& v) override;

private:
    std::string notice_, noticeOf_;  ///< the notice line as drawn, and the notice it was made of
};

/// "Website": the maker's website.
class Button_Visit final : public Button_Window {
    GV_KIND(Button_Visit, Button_Window)
public:
    void onCreate() override;
    void onRelease() override;
};

/// "PrivacyPolicy": the privacy-policy page.
class Button_Privacy_Info final : public Button_Window {
    GV_KIND(Button_Privacy_Info, Button_Window)
public:
    void onCreate() override;
    void onRelease() override;

protected:
    bool hiddenWhenDisabled() const override { return true; }
};

/// Opens the privacy-policy page.
void openPrivacyPolicy();

}  // namespace gv
