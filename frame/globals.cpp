// frame/globals.cpp: the global record, the game's rooms and its game-start kinds.
#include "frame/globals.hpp"
#include "engine/world.hpp"

namespace gv {

Globals& global() { return world().globalsAs<Globals>(); }

namespace {
/// The arcade room is the whole game; it is 640 wide and 1136 tall.
const bool registered = [] {
    GameDef& def = gameDef();
    def.makeGlobals = [] { return std::make_unique<Globals>(); };
    def.rooms.push_back(RoomDef{"roomArcade", 640, 1136, nullptr});
    def.startKinds.push_back("objGameStart");
    return true;
}();
}  // namespace

}  // namespace gv
