// splash/next.hpp: a scene-advance entity: at game start it goes to the next room of the
// scene order. Events: game start.
#pragma once
#include "engine/entity.hpp"

namespace gv {

class next final : public Entity {
    GV_KIND(next, Entity)
public:
    void onGameStart() override;
};

}  // namespace gv
