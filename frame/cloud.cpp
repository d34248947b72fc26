// frame/cloud.cpp: cloud creation and drift.
#include "frame/cloud.hpp"
#include "engine/world.hpp"

namespace gv {

// Drifts decorative clouds sideways in two layers and wraps them around the edges. Each front
// cloud creates one back cloud beside it, which inherits the drift and drawing but replaces the
// create handler, so the pairing stops there.
GV_REGISTER_KIND(objCloud);
GV_REGISTER_KIND(objCloudBack);

namespace {
constexpr double kFrontDepth = 90000, kBackDepth = 95000;  // in front of the sky only
constexpr double kLeftEdge = -512, kRightEdge = 1152, kLeftReentry = 1000;
}  // namespace

void objCloud::pick(double lo, double hi) {
    Random& r = world().random();
    frame = static_cast<int>(r.integer(1, 8));
    s = r.real(lo, hi);
    dir = r.integer(0, 1) == 0 ? 1 : -1;
    tilt = dir > 0 ? r.real(-10, 0) : r.real(0, 10);
    sprite = "sprCloudSwf";
    imageSpeed = 0;
    imageIndex = frame;
}

void objCloud::onCreate() {
    pick(0.8, 1.0);
    opacity = 1;
    depth = kFrontDepth;
    world().create<objCloudBack>(x + 200, y + 100);
}

void objCloudBack::onCreate() {
    pick(0.4, 0.8);
    opacity = 0.5;
    depth = kBackDepth;
}

void objCloud::onStep() {
    // Speed follows scale: a cloud at 0.5 moves 0.1 units a step and one at 1.0 moves 0.2, so the
    // smaller back clouds lag behind.
    x += dir * s / 5;
    if (x < kLeftEdge) {
        x = kLeftReentry;
        y = static_cast<double>(world().random().integer(0, 1000));
    } else if (x > kRightEdge) {
        x = kLeftEdge;
        y = static_cast<double>(world().random().integer(0, 1000));
    }
}

void objCloud::onDraw(Canvas& canvas) { canvas.sprite("sprCloudSwf", frame, x, y, s, s, tilt, kWhite, opacity); }

}  // namespace gv
