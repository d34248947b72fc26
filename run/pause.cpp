// run/pause.cpp: the pause button, the freeze and the unfreeze of a run.
#include "run/pause.hpp"
#include "engine/assets.hpp"
#include "engine/rate.hpp"
#include "engine/world.hpp"
#include "frame/sound.hpp"
#include "run/life.hpp"
#include "run/pause_buttons.hpp"
#include <algorithm>

namespace gv {

GV_REGISTER_KIND(objPause);

namespace {
// Above everything of the playfield that the snapshot holds; the menu buttons go above it.
constexpr double kPauseDepth = -1000;
constexpr int kPuff = 5;
constexpr int kButtonPriority = 1;
constexpr double kVeilX = 320, kVeilY = 570, kVeilXScale = 21, kVeilYScale = 36, kVeilAlpha = 0.8;
constexpr double kVeilUnit = 32;  // sprRect's side, should its image be missing
constexpr double kTitleX = 320;
constexpr double kResumeX = 150, kRetryX = 320, kHomeX = 490;
}  // namespace

void objPause::onCreate() {
    sprite = "sprPause";
    imageSpeed = 0;
    imageIndex = 0;
    depth = kPauseDepth;
    pause = 0;
    y = world().view().y + kBelowViewTop;
}

void objPause::onStep() {
    if (world().input().background && pause == 0) toggle();
    if (x < 0) {
        x += perFrame(kSlideSpeed);
        if (x > 0) x = 0;
    }
}

void objPause::onTimer(int i) {
    if (i == kClearTimer) removeEveryZombie(kPuff);
}

void objPause::onPress() { toggle(); }

void objPause::onKey(int key) {
    if (key == vk::back) toggle();
    else if (pause == 1) stepMenu(focusStepOfKeyNow(key));
    // F1 ends the program in every mode; while paused the controller, which answers it, sleeps.
    if (key == vk::f1 && pause == 1) world().endGame();
}

void objPause::onPadButton(int button) {
    if (pause == 1) stepMenu(focusStepOfPad(button));
}

void objPause::stepMenu(FocusStep s) {
    std::vector<objPauseP*> menu;
    world().each<objPauseP>([&](objPauseP& b) { menu.push_back(&b); });
    if (menu.empty() || s == FocusStep::None) return;
    int cur = -1;
    std::vector<FocusBox> boxes;
    for (size_t i = 0; i < menu.size(); ++i) {
        if (menu[i]->ref() == menuFocus) cur = static_cast<int>(i);
        boxes.push_back(boxOf(*menu[i]));
    }
    if (s == FocusStep::Press && cur >= 0) {
        // A press and a release on it, as a finger would give: its pressed look, then its action.
        objPauseP& b = *menu[cur];
        b.onPress();
        b.onRelease();
        return;
    }
    const int next = moveFocus(boxes, cur, s);
    if (cur >= 0 && next != cur) menu[cur]->onLeave();
    menuFocus = menu[next]->ref();
}

void objPause::toggle() {
    if (pause == 0) pauseRun();
    else resumeRun();
}

void objPause::pauseRun() {
    World& w = world();
    playPlain("sndButton", kButtonPriority);  // heard whatever `audio` is
    w.audio().pauseAll();
    // The snapshot: an off-screen image and the entities that go into it, picked now. They are
    // drawn into it in this frame's drawing, when the canvas is ready for it; being frozen from
    // here on, they draw exactly as they stand now.
    surface_ = w.canvas().createSurface(kSnapshotW, kSnapshotH);
    pictured_.clear();
    std::vector<Entity*> picked;
    for (const auto& e : w.entities())
        if (e->active() && e->visible && e->depth < kSnapshotMaxDepth) picked.push_back(e.get());
    std::stable_sort(picked.begin(), picked.end(), [](Entity* a, Entity* b) { return a->depth > b->depth; });
    for (Entity* e : picked) pictured_.push_back(e->ref());
    w.setPhysicsSpeed(0);
    w.deactivateAll(this);
    // Entities that outlive the room (the online runtime) stay awake: the bookkeeping of Retry
    // and Home reaches them while paused, and Home's restart would otherwise leave them asleep.
    for (const auto& e : w.entities())
        if (e->persistent && !e->dead()) w.activate(*e);
    pause = 1;
    imageIndex = 1;
    const double by = y + kMenuBelow;
    menuFocus = w.create<objResume>(kResumeX, by).ref();
    w.create<objRestart>(kRetryX, by);
    w.create<objHome>(kHomeX, by);
}

void objPause::resumeRun() {
    menuFocus = Ref{};
    World& w = world();
    removeEvery<objPauseP>();
    dropSnapshot();
    w.audio().resumeAll();
    w.activateAll();
    physicsEveryFrame();
    pause = 0;
    imageIndex = 0;
}

void objPause::drawVeil(Canvas& canvas) {
    // The veil's own place and size, grown to the whole view where the view reaches past it: a
    // window wider or taller than the playfield is dimmed to its edges, not in a centre column.
    const SpriteInfo* rect = assets().sprite("sprRect");
    const double w = rect ? rect->width : kVeilUnit, h = rect ? rect->height : kVeilUnit;
    const View& v = world().view();
    const double left = std::min(kVeilX - w * kVeilXScale / 2, v.x);
    const double right = std::max(kVeilX + w * kVeilXScale / 2, v.x + v.w);
    const double top = std::min(kVeilY - h * kVeilYScale / 2, v.y);
    const double bottom = std::max(kVeilY + h * kVeilYScale / 2, v.y + v.h);
    canvas.sprite("sprRect", 0, (left + right) / 2, (top + bottom) / 2, (right - left) / w, (bottom - top) / h, 0,
                  kBlack, kVeilAlpha);
}

void objPause::takeSnapshot(Canvas& canvas) {
    canvas.setTarget(surface_);
    for (Ref r : pictured_) {
        Entity* e = world().get(r);
        if (!e) continue;
        if (e == this) drawUnpaused(canvas);
        else e->onDraw(canvas);
    }
    canvas.setTarget(0);
    canvas.spriteFromSurface(kSnapshotSprite, surface_, 0, 0, kSnapshotW, kSnapshotH, 0, 0);
    canvas.freeSurface(surface_);
    surface_ = 0;
    pictured_.clear();
    hasSnapshot_ = true;
}

void objPause::dropSnapshot() {
    Canvas& canvas = world().canvas();
    if (surface_ != 0) canvas.freeSurface(surface_);
    surface_ = 0;
    pictured_.clear();
    if (hasSnapshot_) canvas.deleteSprite(kSnapshotSprite);
    hasSnapshot_ = false;
}

void objPause::drawUnpaused(Canvas& canvas) { canvas.sprite(sprite, 0, x, y); }

void objPause::onDraw(Canvas& canvas) {
    if (surface_ != 0) takeSnapshot(canvas);
    canvas.setFont("fnt_PauseTitle");
    canvas.setAlign(HAlign::Center, VAlign::Top);
    if (pause == 0) {
        drawUnpaused(canvas);
        return;
    }
    if (hasSnapshot_) canvas.sprite(kSnapshotSprite, 0, 0, 0);
    drawVeil(canvas);
    canvas.sprite(sprite, 1, x, y);
    canvas.text(kTitleX, y + kTitleBelow, "Paused", kBlack);
}

void objPause::onDestroy() { dropSnapshot(); }

}  // namespace gv
