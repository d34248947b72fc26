// ui/windows/settings_window.cpp: the sound switches and the data reset.
#include "ui/windows/settings_window.hpp"
#include "engine/world.hpp"
#include "frame/globals.hpp"
#include "frame/sound.hpp"
#include "online/zul_identity.hpp"
#include "save/savefile.hpp"

namespace gv {

GV_REGISTER_KIND(swi_music);
GV_REGISTER_KIND(swi_audio);
GV_REGISTER_KIND(Button_Reset);

namespace {
constexpr double kMusicGain = 0.5;
constexpr int kMusicPriority = 10;
}  // namespace

void swi_music::onCreate() {
    sprite = "sprSwitchMusic";
    Super::onCreate();
    on = global().music;
}

void swi_music::onPress() {
    Super::onPress();
    Globals& g = global();
    if (on == 0) {
        stopCue("sndBackground");
        g.music = 0;
    } else {
        // A press that did not toggle (covered) still starts a loop when `on` is 1.
        const SoundId id = playPlain("sndBackground", kMusicPriority, true);
        world().audio().setGain(id, kMusicGain);
        g.music = 1;
    }
    saveData();
}

void swi_audio::onCreate() {
    sprite = "sprSwitchAudio";
    Super::onCreate();
    on = global().audio;
}

void swi_audio::onPress() {
    Super::onPress();
    global().audio = on;
    saveData();
}

void Button_Reset::onCreate() {
    Super::onCreate();
    col = 0xFFA040;
    text = "Reset Game";
    enabled = 1;
    check = 0;
    question = 0;
}

void Button_Reset::onRelease() {
    Super::onRelease();
    playClick(x, y);
    check = 1;
    question = world().dialogs().question(kQuestion);
}

void Button_Reset::onDialog(const DialogAnswer& answer) {
    if (check != 1) return;
    if (answer.id == question && answer.ok) {
        zulLogout();
        World& w = world();
        w.audio().stopAll();
        w.restartRoom();
    }
    // Any answer ends the wait, the question's or another dialog's.
    check = 0;
}

void Button_Reset::fields(FieldVisitor& v) {
    Super::fields(v);
    v("check", check);
    v("question", question);
}

}  // namespace gv
