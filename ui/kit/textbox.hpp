// ui/kit/textbox.hpp: the kit text box `Textbox_Base`: typing while it has the focus, a held
// Backspace that repeats, masking, and the phone's text dialog. Events: create, step, press,
// timer 0 (the Backspace repeat), draw, dialog answer.
#pragma once
#include "ui/kit/component_base.hpp"
#include <string>

namespace gv {

class Textbox_Base : public ui_component_base {
    GV_KIND(Textbox_Base, ui_component_base)
public:
    static constexpr int kRepeatTimer = 0;        ///< timer slot of the Backspace repeat
    static constexpr double kFirstRepeat = 20;    ///< frames before a held Backspace repeats
    static constexpr double kNextRepeat = 5;      ///< frames between later repeats
    static constexpr double kTextDx = 20;         ///< the text's left edge, units right of x
    static constexpr double kTextRaise = 2;
    static constexpr double kIdleAlpha = 0.6, kEmptyAlpha = 0.2;  ///< without the focus
    static constexpr int kPlatformIos = 3, kPlatformAndroid = 4;

    int isProtected = 0;   ///< `protected`: show "*" per character
    int multiline = 0;     ///< Enter adds a line break
    std::string default_text = "Type here";
    std::string text;
    int async_text = 0;    ///< the phone text dialog waited for; 0 for none

    void onCreate() override;
    void onStep() override;
    void onPress() override;
    void onDraw(Canvas& canvas) override;
    void onDialog(const DialogAnswer& answer) override;
    void onDestroy() override;
    void fields(FieldVisitor& v) override;

    /// The string the box shows: the placeholder, the text, or its mask.
    std::string shown() const;

private:
    void typing();
    void removeLast();
    /// Tells the platform that a secret is being taken, or no longer (each change once).
    void secretEntry(bool on);
    bool secret_ = false;
};

}  // namespace gv
