// ui/windows/settings_window.hpp: what lies on the settings window: the music and sound-effects
// switches, each applied and saved at once, and the data reset behind a yes/no question.
// Events: create, press (switches), release and dialog answer (reset), draw.
#pragma once
#include "ui/kit/switch.hpp"
#include "ui/windows/window_button.hpp"

namespace gv {

/// Background music on or off.
class swi_music final : public Switch_Base {
    GV_KIND(swi_music, Switch_Base)
public:
    void onCreate() override;
    /// After the kit press, whatever it did: applies `on` to the music and saves.
    void onPress() override;
};

/// Sound effects on or off. The kit press clicks by the setting before it changes.
class swi_audio final : public Switch_Base {
    GV_KIND(swi_audio, Switch_Base)
public:
    void onCreate() override;
    void onPress() override;
};

/// "Reset Game": asks first; yes starts afresh as a new guest.
class Button_Reset final : public Button_Window {
    GV_KIND(Button_Reset, Button_Window)
public:
    static constexpr const char* kQuestion =
        "Attention!#Do you wanna reset your Data?#You will lose all your settings and score!";

    int check = 0;     ///< 1 while the question waits for an answer
    int question = 0;  ///< the question's dialog id

    void onCreate() override;
    void onRelease() override;
    void onDialog(const DialogAnswer& answer) override;
    void fields(FieldVisitor& v) override;
};

}  // namespace gv
