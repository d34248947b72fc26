// gameplay/plus.cpp: the combo pop-up's growth and fade, paced by the measured frame rate.
#include "gameplay/plus.hpp"
#include "engine/assets.hpp"
#include "engine/world.hpp"
#include <algorithm>

namespace gv {

GV_REGISTER_KIND(objPlus);

namespace {
constexpr double kGrowSeconds = 1.5;   // scale grows by 1 / (1.5 F) per frame
constexpr double kFadeFrom = 0.5;      // the pop-up fades once it is this big
constexpr double kDepth = -30;         // over the cats

/// Frames actually shown per second; the room's rate until the platform has measured one.
double measuredFps() {
    const double f = world().system().fpsReal();
    return f > 0 ? f : world().fps();
}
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
    const double f = measuredFps();
    scale += 1 / (kGrowSeconds * f);
    if (scale >= kFadeFrom) opacity -= 1 / f;
    if (opacity <= 0) world().destroy(*this);
}

void objPlus::onDraw(Canvas& canvas) {
    // Combos beyond the last frame show the last one.
    int shown = std::max(frame, 0);
    if (const SpriteInfo* s = assets().sprite(sprite); s && s->frames() > 0) shown = std::min(shown, s->frames() - 1);
    canvas.sprite(sprite, shown, x, y, scale, scale, 0, kWhite, opacity);
}

}  // namespace gv
