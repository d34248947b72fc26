// gameplay/trackdot.cpp: a trail dot: its look. It never moves; the next launch removes it.
#include "gameplay/trackdot.hpp"
#include "engine/world.hpp"

namespace gv {

GV_REGISTER_KIND(objTrackDot);

namespace {
constexpr double kOpacity = 0.4;
constexpr double kDepth = -15;  // behind cats in flight, over the catapult
}  // namespace

void objTrackDot::onCreate() {
    sprite = "sprTrackDot";
    imageSpeed = 0;
    imageIndex = 0;
    alpha = kOpacity;
    depth = kDepth;
}

}  // namespace gv
