// splash/logo_center_text.cpp: the logo text's delay and fade.
#include "splash/logo_center_text.hpp"
#include "engine/rate.hpp"
#include "engine/world.hpp"

namespace gv {

// Creation makes the text fully transparent and arms one timer; its firing only sets a flag, and
// each step reads that flag to decide whether to raise the opacity.
GV_REGISTER_KIND(logo_center_text);

namespace {
constexpr int kStartTimer = 0;
}

void logo_center_text::onCreate() {
    sprite = "sprLogoCenterText";
    alpha = 0;
    timers[kStartTimer] = framesFor(kLogoTextDelay);
}

void logo_center_text::onTimer(int timer) {
    if (timer == kStartTimer) started = 1;
}

void logo_center_text::onStep() {
    if (started == 1) alpha += timesR(kLogoTextFadePerR);
}

}  // namespace gv
