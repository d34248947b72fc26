// frame/focus.cpp: the focus steps, the next place and the ring.
#include "frame/focus.hpp"
#include "engine/assets.hpp"
#include "engine/entity.hpp"
#include "engine/input.hpp"
#include "engine/world.hpp"
#include <cmath>
#include <limits>

namespace gv {

namespace {
// Turns keys and pad buttons into focus steps, chooses which box a step leads to, and outlines a
// box with a ring. The caller keeps the current index: moveFocus takes it with the list of boxes
// and returns the new one. Boxes can come from an entity's sprite through boxOf.
constexpr int kShift = 16;                  // virtual-key code of either Shift
constexpr double kAcrossWeight = 3;         // a place off the line counts three times its offset
constexpr double kMinAlong = 1;             // units a place must lie the asked way
constexpr double kRingGap = 6;              // units between the box and the ring's inner edge
constexpr double kRingWidth = 6, kInkWidth = 12;
constexpr Color kRingYellow = 0xFFD23F, kInk = 0x1B1030;
}  // namespace

FocusStep focusStepOfKey(int key, bool shift) {
    switch (key) {
    case vk::tab: return shift ? FocusStep::Previous : FocusStep::Next;
    case vk::up: return FocusStep::Up;
    case vk::down: return FocusStep::Down;
    case vk::left: return FocusStep::Left;
    case vk::right: return FocusStep::Right;
    case vk::enter: case vk::space: return FocusStep::Press;
    default: return FocusStep::None;
    }
}

FocusStep focusStepOfPad(int button) {
    switch (button) {
    case pad::dpadUp: return FocusStep::Up;
    case pad::dpadDown: return FocusStep::Down;
    case pad::dpadLeft: return FocusStep::Left;
    case pad::dpadRight: return FocusStep::Right;
    case pad::a: return FocusStep::Press;
    default: return FocusStep::None;
    }
}

FocusStep focusStepOfKeyNow(int key) { return focusStepOfKey(key, world().input().keysDown.count(kShift) > 0); }

FocusBox boxOf(const Entity& e) {
    FocusBox b{e.x, e.y, e.x, e.y};
    // The mask's size and origin win over the sprite's; with neither found, the box shrinks to the
    // entity's position.
    const SpriteInfo* s = assets().sprite(e.mask.empty() ? e.sprite : e.mask);
    if (!s) return b;
    const double x1 = e.x - s->originX * e.xscale, x2 = x1 + s->width * e.xscale;
    const double y1 = e.y - s->originY * e.yscale, y2 = y1 + s->height * e.yscale;
    // A negative scale swaps the edges: x 200, origin 50, width 100 and xscale -1 give x1 = 250
    // and x2 = 150, so they are sorted here.
    return {std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
}

int moveFocus(const std::vector<FocusBox>& places, int current, FocusStep step) {
    const int n = static_cast<int>(places.size());
    if (n == 0) return -1;
    if (step == FocusStep::None) return current < n ? current : -1;
    // With no valid current place, any real step, Press included, lands on the first one.
    if (current < 0 || current >= n) return 0;
    if (step == FocusStep::Press) return current;
    if (step == FocusStep::Next) return (current + 1) % n;
    // Adding n keeps the remainder from going negative: from 0 of 4 places, (0 + 4 - 1) % 4 is 3.
    if (step == FocusStep::Previous) return (current + n - 1) % n;
    const double dx = step == FocusStep::Left ? -1 : step == FocusStep::Right ? 1 : 0;
    const double dy = step == FocusStep::Up ? -1 : step == FocusStep::Down ? 1 : 0;
    const FocusBox& from = places[current];
    int best = current;
    double bestScore = std::numeric_limits<double>::infinity();
    for (int i = 0; i < n; ++i) {
        if (i == current) continue;
        const double ax = places[i].cx() - from.cx(), ay = places[i].cy() - from.cy();
        const double along = ax * dx + ay * dy;
        if (along <= kMinAlong) continue;
        // Lowest score wins. Going right, a place 100 along and 40 off scores 100 + 3 * 40 = 220
        // and loses to one straight ahead at 200. Ties keep the earlier place, and with no
        // candidate the focus stays put, since arrows don't wrap.
        const double score = along + kAcrossWeight * (std::abs(ax * dy) + std::abs(ay * dx));
        if (score < bestScore) {
            bestScore = score;
            best = i;
        }
    }
    return best;
}

void drawFocusRing(Canvas& canvas, const FocusBox& box) {
    const double l = box.left - kRingGap - kRingWidth / 2, r = box.right + kRingGap + kRingWidth / 2;
    const double t = box.top - kRingGap - kRingWidth / 2, b = box.bottom + kRingGap + kRingWidth / 2;
    for (auto [width, colour] : {std::pair{kInkWidth, kInk}, std::pair{kRingWidth, kRingYellow}}) {
        // Each side runs on by half a width, so the corners close.
        const double o = width / 2;
        canvas.line(l - o, t, r + o, t, width, colour);
        canvas.line(l - o, b, r + o, b, width, colour);
        canvas.line(l, t - o, l, b + o, width, colour);
        canvas.line(r, t - o, r, b + o, width, colour);
    }
}

}  // namespace gv
