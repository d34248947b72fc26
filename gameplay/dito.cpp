// gameplay/dito.cpp: the finger hint's delay, fade-in, animation and removal on pointer entry.
#include "gameplay/dito.hpp"
#include "engine/rate.hpp"
#include "engine/assets.hpp"
#include "engine/world.hpp"
#include <algorithm>
#include <cmath>

namespace gv {

GV_REGISTER_KIND(objDito);
// Beside the title hint, pointing up at the logo.
GV_PLACE(roomArcade, objDito, 520, 640, 6);

namespace {
constexpr int kShowTimer = 0;
constexpr double kDepth = 150;  // in front of the logo
}  // namespace

void objDito::onCreate() {
    sprite = "sprDito";
    imageSpeed = perFrame(kAnimFps);
    depth = kDepth;
    start = 0;
    opacity = 0;
    timers[kShowTimer] = framesFor(kShowSeconds);
}

void objDito::onTimer(int timer) {
    if (timer == kShowTimer) start = 1;
}

void objDito::onStep() {
    if (start != 1) return;
    opacity += timesR(kFadeFactor);
    imageIndex += perFrame(1);
    if (const SpriteInfo* s = assets().sprite(sprite); s && s->frames() > 0)
        imageIndex = std::fmod(imageIndex, static_cast<double>(s->frames()));
}

void objDito::onEnter() { world().destroy(*this); }

void objDito::onDraw(Canvas& canvas) {
    canvas.sprite(sprite, static_cast<int>(std::floor(imageIndex)), x, y, 1, 1, 0, kWhite, std::min(opacity, 1.0));
}

}  // namespace gv
