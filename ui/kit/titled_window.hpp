// ui/kit/titled_window.hpp: `Window_Base`, a kit window that draws its title over its sprite.
// Events: create, draw.
#pragma once
#include "ui/kit/window_base.hpp"
#include <string>

namespace gv {

class Window_Base : public ui_window_base {
    GV_KIND(Window_Base, ui_window_base)
public:
    static constexpr double kTitleTop = 63;      ///< title's top, units below y
    static constexpr double kCentreDivisor = 2.03;  ///< the title sits a little right of centre

    std::string text = "unnamed";  ///< the title

    void onCreate() override;
    void onDraw(Canvas& canvas) override;
    void fields(FieldVisitor& v) override;
};

}  // namespace gv
