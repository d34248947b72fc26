// splash/next.cpp: go to the next room at game start.
#include "splash/next.hpp"
#include "engine/world.hpp"

namespace gv {

GV_REGISTER_KIND(next);

void next::onGameStart() { world().gotoNextRoom(); }

}  // namespace gv
