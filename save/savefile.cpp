// save/savefile.cpp: loadData and saveData on the engine's protected files.
#include "save/savefile.hpp"
#include "engine/kvfile.hpp"
#include "engine/world.hpp"
#include "frame/globals.hpp"
#include "frame/hooks.hpp"

namespace gv {

namespace {
constexpr double kNoRank = 999999;

void resetScore() {
    global().bestscore = 0;
    global().position = kNoRank;
    world().highScores().clear();
}

/// A setting read back as a flag: anything but 0 is on.
int flag(const Value& v) { return asNumber(v) != 0 ? 1 : 0; }

/// The arcade controller loads the save file at its room start.
const bool loadsAtRoomStart = [] {
    frameHooks().loadSave = &loadData;
    return true;
}();
}  // namespace

void loadData() {
    Globals& g = global();
    resetScore();
    if (!world().files().exists(kSaveFile)) return;
    // A file that cannot be read has been moved aside by the engine and counts as
    // missing; with an unreadable key nothing is written this launch.
    auto map = world().files().load(kSaveFile);
    if (!map) return;
    if (auto it = map->find("hiscore"); it != map->end()) g.bestscore = asNumber(it->second);
    if (auto it = map->find("position"); it != map->end()) g.position = it->second;
    if (auto it = map->find("music"); it != map->end()) g.music = flag(it->second);
    if (auto it = map->find("audio"); it != map->end()) g.audio = flag(it->second);
    auto dev = map->find("deviceid");
    if (dev == map->end()) {
        saveData();
        return;
    }
    const std::string stored = isText(dev->second) ? asText(dev->second) : std::to_string(asNumber(dev->second));
    world().log("valido il file dat");
    world().log(stored);
    world().log(g.deviceid);
    if (stored != g.deviceid) {
        resetScore();
        saveData();
    }
}

std::optional<int> savedMusic() {
    auto map = world().files().inspect(kSaveFile);
    if (!map) return std::nullopt;
    auto it = map->find("music");
    if (it == map->end()) return std::nullopt;
    return flag(it->second);
}

void saveData() {
    const Globals& g = global();
    KVMap map;
    map["hiscore"] = g.bestscore;
    map["position"] = g.position;
    map["deviceid"] = g.deviceid;
    map["music"] = static_cast<double>(g.music);
    map["audio"] = static_cast<double>(g.audio);
    world().files().save(kSaveFile, map);
}

}  // namespace gv
