// ui/windows/placement.cpp: where the arcade room places the home-screen buttons, the four
// windows and what lies on them. Windows are placed before their contents, which bind to the
// window under them, and wait closed off-screen at the right.
#include "engine/world.hpp"
#include <initializer_list>
#include "ui/windows/close_button.hpp"
#include "ui/windows/game_window.hpp"
#include "ui/windows/leaderboard_window.hpp"
#include "ui/windows/main_menu.hpp"
#include "ui/windows/menu_pad.hpp"
#include "ui/windows/title_icon.hpp"

namespace gv {

namespace {
constexpr double kWinX = Windows_Base::kClosedX, kWinY = Windows_Base::kOpenY;
constexpr double kIconDx = 16, kIconDy = 56;     // title icon's top-left, from the window's
constexpr double kCloseDx = 528, kCloseDy = 60;  // close button's top-left, from the window's
// Where the profile, settings and credits windows are placed (the leaderboard at kWinY).
constexpr double kUserY = kWinY + 2000, kOptionY = kWinY + 4000, kZulY = kWinY + 6000;
}  // namespace

// Home-screen buttons: five down the left, three down the right (x is their own start x), with
// the row of the title hint and its finger (y 578 to 720 at the centre and right) left clear.
GV_PLACE(roomArcade, objUser, 0, 380, 30);
GV_PLACE(roomArcade, objLeaderboard, 0, 490, 31);
GV_PLACE(roomArcade, objOption, 0, 700, 32);
GV_PLACE(roomArcade, objCredits, 0, 810, 33);
GV_PLACE(roomArcade, objConfig, 0, 920, 34);
GV_PLACE(roomArcade, objFacebook, 0, 380, 35);
GV_PLACE(roomArcade, objTwitter, 0, 490, 36);
GV_PLACE(roomArcade, objRate, 0, 810, 37);
GV_PLACE(roomArcade, objMenuPad, 0, 0, 38);

// The four windows, each with its title icon and close button. The windows are placed apart so
// that what lies on each binds to it alone; all but the leaderboard take y = 140 after 10 frames,
// and the leaderboard takes it at each opening, so it is placed there already.
const bool placedWindows = [] {
    struct Row { const char* window; const char* icon; double y; };
    const Row rows[] = {
        {"Windows_Leaderboard", "icon_leaderboard", kWinY},
        {"Windows_User", "icon_user", kUserY},
        {"Windows_Option", "icon_option", kOptionY},
        {"Windows_Zul", "icon_Credits", kZulY},
    };
    for (const Row& r : rows) {
        placeInRoom("roomArcade", r.window, kWinX, r.y, 40);
        placeInRoom("roomArcade", r.icon, kWinX + kIconDx, r.y + kIconDy, 50);
        placeInRoom("roomArcade", "Button_Close", kWinX + kCloseDx, r.y + kCloseDy, 50);
    }
    return true;
}();

namespace {
// What lies on the profile, settings and credits windows, from each window's top-left.
struct Content { const char* kind; double dx, dy; };
void placeOn(double windowY, std::initializer_list<Content> contents) {
    for (const Content& c : contents) placeInRoom("roomArcade", c.kind, kWinX + c.dx, windowY + c.dy, 60);
}

const bool placedContents = [] {
    constexpr double kLeftCol = 40, kRightCol = 316, kMiddle = 178;
    // Profile: the guest-only controls sit where the long offline text runs, since that text
    // shows only for an account, to whom they are hidden.
    placeOn(kUserY, {{"label_account", 34, 170},
                           {"Button_Register", kLeftCol, 420}, {"Button_Privacy", kRightCol, 420},
                           {"chk_privacy", 150, 520},
                           {"Button_Login", kLeftCol, 670}, {"Button_Recover", kRightCol, 670},
                           {"Button_Logout", kMiddle, 760}});
    placeOn(kOptionY, {{"swi_music", 360, 280}, {"swi_audio", 360, 400}, {"Button_Reset", kMiddle, 700}});
    placeOn(kZulY, {{"label_credits", 34, 190}, {"Button_Visit", kMiddle, 650},
                           {"Button_Privacy_Info", kMiddle, 750}});
    return true;
}();
}  // namespace

}  // namespace gv
