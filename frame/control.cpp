// frame/control.cpp: the arcade room's controller and the screen fit.
#include "frame/control.hpp"
#include "engine/rate.hpp"
#include "engine/world.hpp"
#include "frame/cloud.hpp"
#include "frame/gamestart.hpp"
#include "frame/globals.hpp"
#include "frame/hooks.hpp"
#include "frame/settings.hpp"
#include "frame/sound.hpp"
#include <algorithm>

namespace gv {

GV_REGISTER_KIND(objControl);
GV_PLACE(roomArcade, objControl, 0, 0, 0);

namespace {
constexpr double kSkyDepth = 100000;  // the sky is the rearmost layer
// The sky's corner and stretch. A view that reaches further left or up (a landscape window, a
// tall phone) takes the corner with it, so that no flat band of backdrop shows at its edge; the
// stretch stays, and the far right and bottom are covered by it at every size.
constexpr double kSkyX = -300, kSkyY = -20, kSkyXScale = 200, kSkyYScale = 3;
constexpr int kPlatformWindowsDesktop = 0;

const bool fitOnResize = [] {
    gameDef().onDisplayChanged = [] {
        // The controller sleeps while a run is paused, but a window resized then must still be
        // fitted: the veil and the paused picture would stand in the old shape, with bars of
        // undimmed backdrop beside them.
        for (const auto& e : world().entities())
            if (!e->dead() && e->is<objControl>()) {
                adaptive_screen();
                return;
            }
    };
    return true;
}();
}  // namespace

objControl* control() { return world().first<objControl>(); }

std::string gameMode() {
    objControl* c = control();
    return c ? c->game : "";
}

void setGameMode(const std::string& mode) {
    if (objControl* c = control()) c->game = mode;
}

void adaptive_screen() {
    World& w = world();
    View& v = w.view();
    v.enabled = false;
    int dw = w.system().displayWidth(), dh = w.system().displayHeight();
    if (w.system().platformCode() == kPlatformWindowsDesktop) {
        dw = settings().windowW;
        dh = settings().windowH;
        w.system().setWindowSize(dw, dh);
    }
    const double W = w.room().width, H = w.room().height;
    const double r = static_cast<double>(dh) / dw;
    if (r > 1.5) {
        v.w = W;
        v.h = W * r;
        v.x = -(v.w - W) / 2;
        v.y = (H - v.h) / 2;
    } else {
        v.h = 1.6 * W;
        v.w = v.h * (static_cast<double>(dw) / dh);
        v.y = (H - v.h) / 2;
        v.x = -(v.w - W) / 2;
    }
    v.portW = dw;
    v.portH = dh;
    v.enabled = true;
}

void objControl::onCreate() {
    World& w = world();
    depth = kSkyDepth;
    // Double-tap emulation of a double click does not exist on our backends: nothing to switch off.
    w.audio().listener(320, 768, 0, 0, 0, 1, 0, 0, 1);
    if (frameHooks().loadSave) frameHooks().loadSave();
    for (double cy : {100.0, 350.0, 600.0}) w.create<objCloud>(static_cast<double>(w.random().integer(-100, 760)), cy);
    physicsEveryFrame();
    adaptive_screen();
    if (global().music == 1) {
        SoundId id = playPlain("sndBackground", 10, true);
        w.audio().setGain(id, 0.5);
    }
    game = "home";
}

void objControl::onDraw(Canvas& canvas) {
    const View& v = world().view();
    canvas.background("bgsky", std::min(kSkyX, v.x), std::min(kSkyY, v.y), kSkyXScale, kSkyYScale);
}

void objControl::onDrawOverlay(Canvas& canvas) {
    canvas.setFont("fnt_Standard");
    canvas.setAlign(HAlign::Left, VAlign::Top);
}

void objControl::onKey(int key) {
    if (key == vk::f1) {
        world().endGame();
    } else if (key == vk::back) {
        if (game == "home") {
            world().endGame();
        } else if (game == "gameover") {
            world().audio().stopAll();
            world().gotoRoom("roomArcade");
        }
    }
}

}  // namespace gv
