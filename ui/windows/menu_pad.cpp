// ui/windows/menu_pad.cpp: the gamepad's highlight among the home-screen buttons.
#include "ui/windows/menu_pad.hpp"
#include "engine/world.hpp"
#include "frame/control.hpp"
#include "ui/windows/main_menu.hpp"
#include <cmath>
#include <limits>
#include <vector>

namespace gv {

GV_REGISTER_KIND(objMenuPad);

namespace {
/// The home-screen buttons, in creation order.
std::vector<objMainMenu*> homeButtons() {
    std::vector<objMainMenu*> v;
    world().each<objMainMenu>([&](objMainMenu& b) { v.push_back(&b); });
    return v;
}
}  // namespace

void objMenuPad::onCreate() {
    depth = kDepth;
    highlight = Ref{};
}

void objMenuPad::onPadButton(int button) {
    if (gameMode() != "home") return;
    if (button == pad::a) {
        objMainMenu* b = world().get<objMainMenu>(highlight);
        if (!b) return;
        // A press and a release on the button, as a finger would give.
        b->onPress();
        b->onRelease();
    } else if (button == pad::dpadUp || button == pad::dpadDown || button == pad::dpadLeft ||
               button == pad::dpadRight) {
        move(button);
    }
}

void objMenuPad::move(int button) {
    const auto buttons = homeButtons();
    if (buttons.empty()) return;
    objMainMenu* cur = world().get<objMainMenu>(highlight);
    if (!cur) {
        highlight = buttons.front()->ref();
        return;
    }
    // The nearest button in the pressed direction: along it first, then across.
    const double dx = button == pad::dpadLeft ? -1 : button == pad::dpadRight ? 1 : 0;
    const double dy = button == pad::dpadUp ? -1 : button == pad::dpadDown ? 1 : 0;
    objMainMenu* best = nullptr;
    double bestScore = std::numeric_limits<double>::infinity();
    for (objMainMenu* b : buttons) {
        if (b == cur) continue;
        const double ax = b->x - cur->x, ay = b->y - cur->y;
        const double along = ax * dx + ay * dy;
        if (along <= 1) continue;
        const double across = std::abs(ax * dy) + std::abs(ay * dx);
        const double score = along + 3 * across;
        if (score < bestScore) {
            bestScore = score;
            best = b;
        }
    }
    if (!best) return;
    // The highlight leaving a button is the pointer leaving it: a pressed look that waits for a
    // leave (the button without an action keeps it until then) ends here.
    cur->onLeave();
    highlight = best->ref();
}

void objMenuPad::onDraw(Canvas& canvas) {
    if (gameMode() != "home") return;
    objMainMenu* b = world().get<objMainMenu>(highlight);
    if (!b) return;
    canvas.sprite("sprMenuHighlight", 0, b->x, b->y);
}

}  // namespace gv
