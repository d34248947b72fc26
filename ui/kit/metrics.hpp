// ui/kit/metrics.hpp: the sizes the kit's layout rules read: W and H of an entity's sprite as
// placed (its scale applied), and w and h of a text in a font. All in units.
#pragma once
#include "engine/assets.hpp"
#include "engine/canvas.hpp"
#include "engine/entity.hpp"
#include <cmath>

namespace gv {

/// W: the width of the entity's sprite as placed; 0 without a sprite.
inline double placedWidth(const Entity& e) {
    const SpriteInfo* s = e.spriteInfo(e.sprite);
    return s ? s->width * std::abs(e.xscale) : 0;
}
/// H: the height of the entity's sprite as placed; 0 without a sprite.
inline double placedHeight(const Entity& e) {
    const SpriteInfo* s = e.spriteInfo(e.sprite);
    return s ? s->height * std::abs(e.yscale) : 0;
}

}  // namespace gv
