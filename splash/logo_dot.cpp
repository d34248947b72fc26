// splash/logo_dot.cpp: a dot that the logo mark's touch starts fading in.
#include "splash/logo_dot.hpp"
#include "engine/rate.hpp"
#include "engine/world.hpp"
#include "splash/logo_center.hpp"

namespace gv {

GV_REGISTER_KIND(logo_dot);

void logo_dot::makeTouchBody(double radius) {
    // Dynamic so that the mark's kinematic body meets it; it never falls or moves.
    BodyDef def;
    def.sensor = true;
    def.gravityScale = 0;
    def.radius = radius;
    makeBody(def);
}

void logo_dot::onCreate() {
    sprite = "sprLogoDot";
    alpha = 0;
    makeTouchBody(kDotRadius);
}

void logo_dot::onContact(Entity& other) {
    // Only the first touch counts; later ones change nothing.
    if (dynamic_cast<logo_center*>(&other)) started = 1;
}

void logo_dot::onStep() {
    if (started == 1) alpha += timesR(kDotChangePerR);
}

}  // namespace gv
