// run/barricade.hpp: the barricade objBarricata at the bottom of the arcade room: each zombie
// that touches it costs a life and is removed. Events: create, contact with a zombie, draw.
#pragma once
#include "engine/entity.hpp"

namespace gv {

class objBarricata final : public Entity {
    GV_KIND(objBarricata, Entity)
public:
    static constexpr double kBandHeight = 200;  ///< units of grey band below its y
    static constexpr double kBandWidth = 640;   ///< units, the room's width

    void onCreate() override;
    void onContact(Entity& other) override;
    void onDraw(Canvas& canvas) override;
};

}  // namespace gv
