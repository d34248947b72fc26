// ui/kit/textbox.cpp: the kit text box.
#include "ui/kit/textbox.hpp"
#include "engine/assets.hpp"
#include "engine/world.hpp"
#include "ui/kit/metrics.hpp"

namespace gv {

GV_REGISTER_KIND(Textbox_Base);

namespace {
constexpr int kFirstPrintable = 32, kLastPrintable = 126;

/// The code of the last key pressed in this frame, or -1. A typed character stands for the
/// key that typed it, so its code is the character's own: every printable character can be
/// typed, punctuation whose key lies above 126 included, and a key that types nothing (an
/// arrow, a function key) adds nothing, though its own code may lie in 32 to 126, where it
/// would repeat whatever character was typed last.
int lastKey(const InputState& in) {
    if (!in.typedThisFrame.empty()) {
        const unsigned char c = static_cast<unsigned char>(in.lastChar.empty() ? 0 : in.lastChar[0]);
        return in.lastChar.size() == 1 ? c : 0;  // a character beyond ASCII is not taken
    }
    if (in.keysPressed.count(vk::back)) return vk::back;
    if (in.keysPressed.count(vk::enter)) return vk::enter;
    // A printable key whose character has not arrived types nothing now; the character will.
    return in.keysPressed.empty() ? -1 : 0;
}

/// Drops the last UTF-8 character.
void popCharacter(std::string& s) {
    if (s.empty()) return;
    size_t i = s.size() - 1;
    while (i > 0 && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) --i;
    s.erase(i);
}
}  // namespace

void Textbox_Base::onCreate() {
    Super::onCreate();
    if (sprite.empty()) sprite = "sprTextbox";
    imageSpeed = 0;
    isProtected = 0;
    multiline = 0;
    default_text = "Type here";
    text.clear();
    async_text = 0;
}

void Textbox_Base::onStep() {
    Super::onStep();
    // A masked box with the focus takes a password: the platform keeps none of what is typed.
    secretEntry(focused == 1 && isProtected == 1);
    if (focused == 1) typing();
}

void Textbox_Base::secretEntry(bool on) {
    if (on == secret_) return;
    secret_ = on;
    world().observer().secretEntry(on);
}

void Textbox_Base::onDestroy() {
    secretEntry(false);
    Super::onDestroy();
}

void Textbox_Base::removeLast() { popCharacter(text); }

void Textbox_Base::typing() {
    const InputState& in = world().input();
    const int key = lastKey(in);
    if (key == vk::back) {
        removeLast();
        timers[kRepeatTimer] = kFirstRepeat;
    } else if (key == vk::enter) {
        if (multiline == 1) text += "#";  // '#' is the line break of drawn texts
    } else if (key >= kFirstPrintable && key <= kLastPrintable) {
        text += in.lastChar;
    }
    if (in.keysDown.count(vk::back) && timers[kRepeatTimer] <= 0) {
        removeLast();
        timers[kRepeatTimer] = kNextRepeat;
    }
}

void Textbox_Base::onPress() {
    World& w = world();
    const int p = w.system().platformCode();
    if (p == kPlatformAndroid || p == kPlatformIos) {
        if (isProtected == 1) secretEntry(true);  // the dialog's answer is the password
        async_text = w.dialogs().text("", "");
    }
}

void Textbox_Base::onDialog(const DialogAnswer& answer) {
    if (async_text != 0 && answer.id == async_text && answer.ok) text = answer.result;
}

std::string Textbox_Base::shown() const {
    if (text.empty()) return default_text;
    if (isProtected == 1) return std::string(utf8Decode(text).size(), '*');
    return text;
}

void Textbox_Base::onDraw(Canvas& canvas) {
    drawSelf(canvas);
    const std::string s = shown();
    canvas.setFont("fnt_TextBox");
    canvas.setAlign(HAlign::Left, VAlign::Top);
    const double h = textHeight("fnt_TextBox", s);
    const double a = focused == 1 ? 1 : text.empty() ? kEmptyAlpha : kIdleAlpha;
    canvas.text(x + kTextDx, y + placedHeight(*this) / 2 - h / 2 - kTextRaise, s, kWhite, a);
}

void Textbox_Base::fields(FieldVisitor& v) {
    Super::fields(v);
    v("protected", isProtected);
    v("multiline", multiline);
    v("default_text", default_text);
    v("text", text);
    v("async_text", async_text);
}

}  // namespace gv
