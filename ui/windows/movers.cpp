// ui/windows/movers.cpp: moveto, movetof, and the pages.
#include "ui/windows/movers.hpp"
#include "engine/rate.hpp"
#include "engine/world.hpp"
#include "frame/settings.hpp"

namespace gv {

namespace {
constexpr double kButtonSpeed = 150;  // units per second
constexpr double kWindowSpeed = 3000;  // units per second
constexpr double kDeadBand = 1;       // units either side of the target where nothing moves
}  // namespace

void moveto(Entity& e, double t) {
    if (e.x < t - kDeadBand) e.x += perFrame(kButtonSpeed);
    if (e.x > t + kDeadBand) e.x -= perFrame(kButtonSpeed);
}

void movetof(Entity& e, double t) {
    if (e.x < t - kDeadBand) {
        e.x += perFrame(kWindowSpeed);
        if (e.x > t) e.x = t;
    }
    if (e.x > t + kDeadBand) {
        e.x -= perFrame(kWindowSpeed);
        if (e.x < t) e.x = t;
    }
}

void openPage(const std::string& url) {
    if (!url.empty()) world().system().openUrl(url);
}

void voteUs() {
    const Settings& p = settings();
    switch (world().system().platformCode()) {
    case kPlatformAndroid: openPage(p.storeAndroid); break;
    case kPlatformIos: openPage(p.storeIos); break;
    case kPlatformWindowsPhone: openPage(p.storeWindowsPhone); break;
    default: break;
    }
}

}  // namespace gv
