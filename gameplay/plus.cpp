// gameplay/plus.cpp: the combo pop-up's growth and fade, paced by the measured frame rate.
#include "gameplay/plus.hpp"
#include "engine/rate.hpp"
#include "engine/assets.hpp"
#include "engine/world.hpp"
#include <algorithm>

namespace gv {

GV_REGISTER_KIND(objPlus);

namespace {
constexpr double kGrowSeconds = 1.5;   // scale grows by 1 / (1.5 F) per frame
constexpr double kFadeFrom = 0.5;      // the pop-up fades once it is this big
constexpr double kDepth = -30;         // over the cats

}  // namespace

void objPlus::fields(FieldVisitor& v) {
    Super::fields(v);
    v("frame", frame);
    v("scale", scale);
    v("opacity", opacity);
}

void objPlus::onCreate() {
    sprite = "sprPlus";
    imageSpeed = 0;
    depth = kDepth;
}

void objPlus::onStep() {
    // paced by the frames actually shown: it grows to full size in 1.5 s of them, and fades in 1
    const double f = measuredFps();
    scale += 1 / framesFor(kGrowSeconds, f);
    if (scale >= kFadeFrom) opacity -= perFrame(1, f);
    if (opacity <= 0) world().destroy(*this);
}

void objPlus::onDraw(Canvas& canvas) {
    // Combos beyond the last frame show the last one.
    int shown = std::max(frame, 0);
    if (const SpriteInfo* s = spriteInfo(sprite); s && s->frames() > 0) shown = std::min(shown, s->frames() - 1);
    canvas.sprite(sprite, shown, x, y, scale, scale, 0, kWhite, opacity);
}

}  // namespace gv
