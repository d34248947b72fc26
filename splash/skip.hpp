// splash/skip.hpp: a scene-advance entity: one frame after its creation it goes to the
// next room of the scene order. Events: create, timer 0.
#pragma once
#include "engine/entity.hpp"

namespace gv {

class skip final : public Entity {
    GV_KIND(skip, Entity)
public:
    void onCreate() override;
    void onTimer(int timer) override;
};

}  // namespace gv
