// ui/kit/button.hpp: the kit button `Button_Base`: pressed look while held on it, the focus on a
// release, a grey disabled look. Events: create, press, release, leave, draw.
#pragma once
#include "ui/kit/component_base.hpp"
#include <string>

namespace gv {

class Button_Base : public ui_component_base {
    GV_KIND(Button_Base, ui_component_base)
public:
    static constexpr Color kDisabledTint = 0x404040;
    static constexpr double kCentreDivisor = 2.03;  ///< the caption sits a little right of centre

    int enabled = 1;
    std::string text = "default";  ///< the caption

    void onCreate() override;
    void onPress() override;
    void onRelease() override;
    void onLeave() override;
    void onDraw(Canvas& canvas) override;
    void fields(FieldVisitor& v) override;
};

}  // namespace gv
