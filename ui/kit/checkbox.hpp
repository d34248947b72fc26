// ui/kit/checkbox.hpp: the kit check box `Checkbox_Base`: a press on it flips `checked`, whatever
// `enabled` is; a disabled box draws nothing. Events: create, press, draw.
#pragma once
#include "ui/kit/component_base.hpp"
#include <string>

namespace gv {

class Checkbox_Base : public ui_component_base {
    GV_KIND(Checkbox_Base, ui_component_base)
public:
    static constexpr double kCaptionDx = 42;  ///< caption's left edge, units right of x
    static constexpr double kCaptionRaise = 3;

    int enabled = 1;
    std::string text = "default";
    int checked = 0;

    void onCreate() override;
    void onPress() override;
    void onDraw(Canvas& canvas) override;
    void fields(FieldVisitor& v) override;
};

}  // namespace gv
