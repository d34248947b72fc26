// ui/kit/ui_hook.cpp: the hit test over the world's point query.
#include "ui/kit/ui_hook.hpp"
#include "engine/world.hpp"

namespace gv {

namespace {
/// The entity a tap from the gamepad or the keyboard is on, while it runs.
const Entity* gTapped = nullptr;
}  // namespace

bool isPointerHit(const Entity& e) {
    if (gTapped) return gTapped == &e;
    World& w = world();
    return w.entityAt(w.input().pointerX, w.input().pointerY) == &e;
}

bool ui_hook(const Entity& e) {
    const bool hit = isPointerHit(e);
    world().log(hit ? "return true" : "return false");
    return hit;
}

void tapAsHit(Entity& e) {
    gTapped = &e;
    e.onPress();
    if (!e.dead()) e.onRelease();
    gTapped = nullptr;
}

}  // namespace gv
