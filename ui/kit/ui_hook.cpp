// ui/kit/ui_hook.cpp: the hit test over the world's point query.
#include "ui/kit/ui_hook.hpp"
#include "engine/world.hpp"

namespace gv {

bool isPointerHit(const Entity& e) {
    World& w = world();
    return w.entityAt(w.input().pointerX, w.input().pointerY) == &e;
}

bool ui_hook(const Entity& e) {
    const bool hit = isPointerHit(e);
    world().log(hit ? "return true" : "return false");
    return hit;
}

}  // namespace gv
