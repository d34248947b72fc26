// splash/room_configurator_logo.cpp: the splash's view, backdrop and hand-over to the arcade room.
#include "splash/room_configurator_logo.hpp"
#include "engine/rate.hpp"
#include "engine/world.hpp"
#include "frame/control.hpp"
#include "splash/logo_center_text.hpp"

namespace gv {

GV_REGISTER_KIND(room_configurator_logo);

namespace {
constexpr int kLeaveTimer = 0;
/// The view is moved so that the logo text, less this, is its left reference.
constexpr double kTextShiftX = 200;
constexpr double kViewRaise = 100;
constexpr double kBackdropDepth = 100000;  // behind every splash entity
constexpr double kSkyX = -200, kSkyY = -420;
}  // namespace

void room_configurator_logo::fitView() {
    World& w = world();
    fittedW_ = w.system().displayWidth();
    fittedH_ = w.system().displayHeight();
    adaptive_screen();  // on the splash scene's own size, the current room
    // The text is placed before the configurator.
    View& v = w.view();
    if (logo_center_text* text = w.first<logo_center_text>()) v.x += text->x - kTextShiftX;
    else w.log("no logo text in the splash: the view is not shifted sideways");
    v.y -= kViewRaise;
}

void room_configurator_logo::onCreate() {
    depth = kBackdropDepth;
    fitView();
    timers[kLeaveTimer] = framesFor(kSplashSeconds);
}

void room_configurator_logo::onStep() {
    // A window resized during the splash keeps the logo whole and centred.
    if (world().system().displayWidth() != fittedW_ || world().system().displayHeight() != fittedH_) fitView();
}

void room_configurator_logo::onTimer(int timer) {
    if (timer == kLeaveTimer) world().gotoRoom("roomArcade");
}

void room_configurator_logo::onDraw(Canvas& canvas) {
    // The arcade room's night sky, stretched wide as the room draws it for views
    // wider than the picture, and over it the picture itself, placed so that its
    // stars fill the view and its graveyard hills rise at the bottom, its moon above the top.
    canvas.background("bgsky", -300, -400, 200, 3);
    canvas.background("bgsky", kSkyX, kSkyY, 1, 1);
}

}  // namespace gv
