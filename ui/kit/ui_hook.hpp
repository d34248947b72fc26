// ui/kit/ui_hook.hpp: the kit's one hit test. Pointer events reach every entity under the
// pointer, covered ones too, so a control asks whether it is the entity really hit.
#pragma once
#include "engine/entity.hpp"

namespace gv {

/// Whether `e` is the pointer hit entity: the one on top of all entities whose exact outline
/// holds the pointer. Writes "return true" or "return false" on the debug console.
bool ui_hook(const Entity& e);
/// The same test without the debug line.
bool isPointerHit(const Entity& e);
/// A tap on `e` from a gamepad or the keyboard: its press and then its release, as a finger on it
/// gives them, with `e` taken meanwhile for the entity the pointer really hits, wherever the
/// pointer is.
void tapAsHit(Entity& e);

}  // namespace gv
