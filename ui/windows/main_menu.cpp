// ui/windows/main_menu.cpp: the home-screen buttons.
#include "ui/windows/main_menu.hpp"
#include "engine/world.hpp"
#include "frame/control.hpp"
#include "frame/settings.hpp"
#include "frame/sound.hpp"
#include "run/life.hpp"
#include "ui/windows/game_window.hpp"
#include "ui/windows/leaderboard_window.hpp"
#include "ui/windows/movers.hpp"

namespace gv {

// Slides the home buttons in from the sides and turns a press and release into an action. Creation
// puts a button at its start x, and each step moves it towards its target. A press sets subI,
// which picks the image drawn and lets the release run the subclass's act(), opening a window or a
// page.
GV_REGISTER_KIND(objUser);
GV_REGISTER_KIND(objLeaderboard);
GV_REGISTER_KIND(objOption);
GV_REGISTER_KIND(objCredits);
GV_REGISTER_KIND(objConfig);
GV_REGISTER_KIND(objFacebook);
GV_REGISTER_KIND(objTwitter);
GV_REGISTER_KIND(objRate);

void objMainMenu::onCreate() {
    x = startX();
    subI = 0;
    imageSpeed = 0;
    imageIndex = 0;
    depth = kDepth;
}

void objMainMenu::onStep() { moveto(*this, targetX()); }

void objMainMenu::onPress() {
    subI = 1;
    imageIndex = subI;
}

void objMainMenu::onLeave() {
    subI = 0;
    imageIndex = subI;
}

void objMainMenu::onRelease() {
    // Leaving clears subI, so a press that slid off the button does nothing when released.
    if (subI == 1 && gameMode() == "home") act();
    subI = 0;
    imageIndex = subI;
}

void objMainMenu::onDraw(Canvas& canvas) { canvas.sprite(sprite, subI, x, y); }

void objMainMenu::onDestroy() { burst(kSmokePuff, x, y, kPuff); }

void objMainMenu::openWindow(Windows_Base* w, const char* mode) {
    // A missing or already open window leaves shooting, mode and sound untouched. Once the mode
    // changes below, releases on the other buttons do nothing until it is "home" again.
    if (!w || w->status != "closed") return;
    setSlingshot(1);
    w->status = "open";
    setGameMode(mode);
    playClick(x, y);
}

void objUser::act() { openWindow(world().first<Windows_User>(), "user"); }
void objLeaderboard::act() { openWindow(world().first<Windows_Leaderboard>(), "leaderboard"); }
void objOption::act() { openWindow(world().first<Windows_Option>(), "option"); }
void objCredits::act() { openWindow(world().first<Windows_Zul>(), "credits"); }

void objFacebook::act() {
    playClick(x, y);
    openPage(settings().facebook);
}

void objTwitter::act() {
    playClick(x, y);
    openPage(settings().twitter);
}

void objRate::act() {
    playClick(x, y);
    voteUs();
}

}  // namespace gv
