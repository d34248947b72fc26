// run/pause_buttons.cpp: the pause menu's buttons and their actions.
#include "run/pause_buttons.hpp"
#include "engine/rate.hpp"
#include "engine/world.hpp"
#include "frame/focus.hpp"
#include "frame/sound.hpp"
#include "gameplay/score.hpp"
#include "gameplay/spawner.hpp"
#include "run/life.hpp"
#include "run/pause.hpp"
#include "run/savescore.hpp"
#include "run/startgame.hpp"

namespace gv {

GV_REGISTER_KIND(objPauseP);
GV_REGISTER_KIND(objResume);
GV_REGISTER_KIND(objRestart);
GV_REGISTER_KIND(objHome);

namespace {
// Above the pause button, which draws the snapshot and the veil.
constexpr double kButtonDepth = -1100;
constexpr int kPuff = 5;
/// Retry clears the zombies again this long after the new run starts.
constexpr double kClearSeconds = 1;

objPause* pauseButton() { return world().first<objPause>(); }
}  // namespace

void objPauseP::onCreate() {
    imageSpeed = 0;
    imageIndex = 0;
    depth = kButtonDepth;
    frame = 0;
}

void objPauseP::onPress() {
    frame = 1;
    imageIndex = frame;
}

void objPauseP::onLeave() {
    frame = 0;
    imageIndex = frame;
}

void objPauseP::onRelease() { action(); }

void objPauseP::onDraw(Canvas& canvas) {
    canvas.setFont("fnt_PauseButton");
    canvas.setAlign(HAlign::Center, VAlign::Top);
    canvas.sprite(sprite, frame, x, y);
    canvas.text(x + 1, y + kLabelBelow + 1, label(), kShadow);
    canvas.text(x, y + kLabelBelow, label(), kWhite);
    if (objPause* p = pauseButton(); p && p->menuFocus == ref()) drawFocusRing(canvas, boxOf(*this));
}

void objResume::onCreate() {
    Super::onCreate();
    sprite = "sprButtonResume";
}

void objResume::action() {
    if (objPause* p = pauseButton()) p->toggle();
}

void objRestart::onCreate() {
    Super::onCreate();
    sprite = "sprButtonRetry";
}

void objRestart::action() {
    saveScore();
    if (objPause* p = pauseButton()) p->toggle();  // removes this button too; the sequence runs on
    removeEvery<spawner_zombie>();
    setSlingshot(1, 0);
    removeEvery<objScore>(kPuff);
    removeEvery<objPause>(kPuff);
    removeEvery<objLife>();
    removeEveryZombie(kPuff);
    startGame();
    if (objPause* fresh = pauseButton()) fresh->timers[objPause::kClearTimer] = framesFor(kClearSeconds);
    removeEvery<objPauseP>();
}

void objHome::onCreate() {
    Super::onCreate();
    sprite = "sprButtonHome";
}

void saveScoreHome() {
    saveScore();
    world().audio().stopAll();
    // The restart ends the pause without the pause button's removal handler: its snapshot
    // would otherwise outlive it.
    if (objPause* p = pauseButton()) p->dropSnapshot();
    world().restartRoom();
}

}  // namespace gv
