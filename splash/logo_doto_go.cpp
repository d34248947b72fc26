// splash/logo_doto_go.cpp: the vanishing dot's fade and shrink.
#include "splash/logo_doto_go.hpp"
#include "engine/rate.hpp"
#include "engine/world.hpp"

namespace gv {

GV_REGISTER_KIND(logo_doto_go);

void logo_doto_go::onCreate() {
    sprite = "sprLogoDotGo";
    alpha = 0;
    makeTouchBody(kDotGoRadius);
}

void logo_doto_go::onStep() {
    if (started == 1) {
        alpha += timesR(kDotChangePerR);
        xscale -= timesR(kDotChangePerR);
        yscale -= timesR(kDotChangePerR);
    }
    // Checked whether started or not: a dot placed below the limit goes at once.
    if (xscale < kDotGoneScale) world().destroy(*this);
}

}  // namespace gv
