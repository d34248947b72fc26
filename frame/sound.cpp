// frame/sound.cpp: plain and positioned play of cues, and particle bursts.
#include "frame/sound.hpp"
#include "engine/world.hpp"
#include "frame/globals.hpp"

namespace gv {

namespace {
constexpr double kRefDistance = 100, kMaxDistance = 300, kFalloff = 1;
}

// Built on the first call and const afterwards, so the reference and the row pointers cueInfo
// gives out stay valid. Number 0 is shared by four rows, so only the name identifies a cue.
const std::vector<CueInfo>& cueTable() {
    static const std::vector<CueInfo> table = {
        {2, "sndStoneHit", 0, false, -1, Gate::Audio},
        {3, "sndLogoHit", 0, false, -1, Gate::Audio},
        {5, "sndCrateBreak", 4, false, -1, Gate::Audio},
        {6, "sndCatGone", 0, false, -1, Gate::Audio},
        {7, "sndStretch", 0, false, -1, Gate::Audio},
        {8, "sndClick", 5, false, -1, Gate::Audio},  // priority 0 when the retry square plays it plain
        {9, "sndBreachB", 2, false, -1, Gate::Audio},
        {10, "sndLaunch", 0, false, -1, Gate::Audio},
        {13, "sndBreachA", 1, false, -1, Gate::Audio},
        {14, "sndCombo4", 5, false, -1, Gate::Audio},  // plain at priority 0 for combo 5 or more
        {15, "sndCombo3", 5, false, -1, Gate::Audio},
        {16, "sndCombo1", 5, false, -1, Gate::Audio},
        {17, "sndCombo2", 5, false, -1, Gate::Audio},
        {20, "sndAlarm", 5, true, 0.3, Gate::Audio},
        {0, "sndBackground", 10, true, 0.5, Gate::Music},
        {0, "sndButton", 1, false, -1, Gate::None},
        {0, "snd_logo", 10, false, -1, Gate::Music},
        {0, "sound19", 10, false, 1, Gate::None},
    };
    return table;
}

// Compares the text exactly, case included, and the first match wins.
const CueInfo* cueInfo(const std::string& name) {
    for (const CueInfo& c : cueTable())
        if (name == c.name) return &c;
    return nullptr;
}

// The table is not consulted: "sndAlarm" played here gets priority 0 and no loop, though its row
// says 5 and looping.
SoundId SoundPlay(const std::string& cue) { return world().audio().play(cue, 0, false); }

SoundId playPlain(const std::string& cue, int priority, bool loop) { return world().audio().play(cue, priority, loop); }

// Loop comes before priority here, the reverse of playPlain; bool and int convert silently, so
// swapped arguments still compile.
SoundId playPositioned(const std::string& cue, double x, double y, bool loop, int priority) {
    return world().audio().playAt(cue, x, y, 0, kRefDistance, kMaxDistance, kFalloff, loop, priority);
}

void stopCue(const std::string& cue) { world().audio().stop(cue); }

// Any value other than 1 counts as off.
bool audioOn() { return global().audio == 1; }

void playClick(double x, double y) {
    // The 5 repeats the priority in sndClick's row; a change there does not reach this call.
    if (audioOn()) playPositioned("sndClick", x, y, false, 5);
}

void burst(const char* type, double x, double y, int n) {
    world().particles().burst(type, x, y, n, world().random());
    // The observer takes the count before the position, unlike the particle call above.
    world().observer().particlesEmitted(type, n, x, y);
}

}  // namespace gv
