// gameplay/trackdot.hpp: a dot of the last shot's trail; stays where it was made until the next launch.
// Events: create, draw.
#pragma once
#include "engine/entity.hpp"

namespace gv {

class objTrackDot : public Entity {
    GV_KIND(objTrackDot, Entity)
public:
    void onCreate() override;
};

}  // namespace gv
