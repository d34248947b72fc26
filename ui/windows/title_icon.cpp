// ui/windows/title_icon.cpp: the title icons.
#include "ui/windows/title_icon.hpp"
#include "engine/world.hpp"

namespace gv {

GV_REGISTER_KIND(icon_user);
GV_REGISTER_KIND(icon_leaderboard);
GV_REGISTER_KIND(icon_option);
GV_REGISTER_KIND(icon_Credits);

void icon_Base::onCreate() {
    sprite = picture();
    imageSpeed = 0;
    Super::onCreate();
}

void icon_Base::onDraw(Canvas& canvas) {
    drawSelf(canvas);
    // Every caption is centred across the ribbon, as "Leaderboard" must be; its top is on the
    // point, as every text of the menus is placed by its top.
    canvas.setFont("bryant_48");
    canvas.setAlign(HAlign::Center, VAlign::Top);
    canvas.text(x + kCaptionDx, y + kCaptionDy, caption(), kWhite, 1);
    canvas.setAlign(HAlign::Left, VAlign::Top);
}

}  // namespace gv
