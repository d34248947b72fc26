// frame/gamestart.hpp: the game-start initialiser: sound settings, particle
// types, the overlay's size and the backdrop colour. Events: game start.
#pragma once
#include "engine/entity.hpp"

namespace gv {

class objGameStart final : public Entity {
    GV_KIND(objGameStart, Entity)
public:
    void onGameStart() override;
};

/// Logical size of the overlay layer.
inline constexpr double kOverlayWidth = 320, kOverlayHeight = 578;

}  // namespace gv
