// ui/windows/profile_window.cpp: the account label and the account actions.
#include "ui/windows/profile_window.hpp"
#include "engine/world.hpp"
#include "frame/globals.hpp"
#include "frame/settings.hpp"
#include "frame/sound.hpp"
#include "online/zul_identity.hpp"
#include "online/zul_login.hpp"
#include "online/zul_register.hpp"
#include "online/zul_relogin.hpp"
#include "ui/kit/metrics.hpp"
#include "ui/windows/credits_window.hpp"
#include "ui/windows/movers.hpp"

namespace gv {

// Draws the account status and runs the account buttons of one window, all from two tests on
// shared state: whether the player is a guest and whether `login` is zero. On a step a button does
// its base work and then runs its `enable` rule; the resulting `enabled` decides the drawing and,
// in some handlers, whether a release acts. Releases open dialogs or pages, or log out, and the
// steps that follow pick up the changed state.
GV_REGISTER_KIND(label_account);
GV_REGISTER_KIND(Button_Login);
GV_REGISTER_KIND(Button_Register);
GV_REGISTER_KIND(Button_Recover);
GV_REGISTER_KIND(Button_Logout);
GV_REGISTER_KIND(Button_Privacy);
GV_REGISTER_KIND(chk_privacy);

namespace {
constexpr Color kProfilePurple = 0x903B74;
constexpr double kNameDy = 32, kStatusDy = 128;  // below the heading's top
}  // namespace

bool playerIsGuest() { return zulIsGuest(); }

bool loginIsZero() {
    // Text is ruled out before the conversion, so a text login counts as not zero.
    const Value& l = global().login;
    return !isText(l) && asNumber(l) == 0;
}

// ---- the account label ----

void label_account::onCreate() {
    sprite = "sprLabel";
    Super::onCreate();
    text = "undefined";
    internet = world().system().networkConnected() ? 1 : 0;
}

std::string label_account::statusText() const {
    // The guest test comes first, since a guest whose login is 0 must not be told to log in again.
    // `internet` only chooses between the two offline texts: a nonzero login reads as online even
    // when it is 0.
    if (playerIsGuest()) return kGuestText;
    if (loginIsZero()) return internet == 1 ? kOfflineText : kNoNetworkText;
    return kOnlineText;
}

void label_account::onDraw(Canvas& canvas) {
    canvas.setFont("bryant_m");
    canvas.setAlign(HAlign::Center, VAlign::Top);
    const double cx = x + placedWidth(*this) / 2;
    // Only the heading is centred on the sprite's middle, by the line height of `text`; the name
    // and status hang 32 and 128 below its top.
    const double b = y + placedHeight(*this) / 2 - textHeight("bryant_m", text) / 2;
    canvas.text(cx, b, settings().brandName + " Account", kWhite, 1);
    canvas.text(cx, b + kNameDy, global().username, kWhite, 1);
    canvas.text(cx, b + kStatusDy, statusText(), kWhite, 1);
    canvas.setAlign(HAlign::Left, VAlign::Top);
}

void label_account::fields(FieldVisitor& v) {
    Super::fields(v);
    v("text", text);
    v("internet", internet);
}

// ---- the buttons ----

void Button_Profile::onCreate() {
    Super::onCreate();
    col = kProfilePurple;
}

void Button_Profile::onStep() {
    Super::onStep();
    // Runs after the base step, so the subclass's rule sets `enabled` last; a button without a
    // rule of its own keeps the value from `onCreate`.
    enable();
}

void Button_Login::onCreate() {
    Super::onCreate();
    text = "Login";
    enabled = 0;
}

/// Whether the Login button asks again for the password of the account held: only an account
/// has one; a guest, logged in or refused, always gets the user-name-and-password dialog.
static bool asksForPasswordAgain() { return loginIsZero() && !playerIsGuest(); }

void Button_Login::enable() {
    // A guest gets 1 and "Login", an account with login 0 gets 1 and "Re-Login", and an account
    // with login 1 gets 0, which hides the button.
    enabled = playerIsGuest() || loginIsZero() ? 1 : 0;
    text = asksForPasswordAgain() ? "Re-Login" : "Login";
}

void Button_Login::onRelease() {
    Super::onRelease();
    if (enabled != 1) return;
    // Tested afresh, not read from the caption, so the dialog fits the state at release.
    if (asksForPasswordAgain()) world().create<obj_zul_relogin>(x, y);
    else world().create<obj_zul_login>(x, y);
    playClick(x, y);
}

void Button_Register::onCreate() {
    Super::onCreate();
    text = "Register";
    enabled = 1;
}

void Button_Register::enable() { enabled = playerIsGuest() ? 1 : 0; }

void Button_Register::onRelease() {
    Super::onRelease();
    if (enabled != 1) return;
    chk_privacy* box = world().first<chk_privacy>();
    // A missing box counts as not accepted and also ends in the message.
    if (box && box->checked == 1) {
        playClick(x, y);
        world().create<obj_zul_register>(x, y);
    } else {
        world().dialogs().message(kNeedPrivacy);
    }
}

void Button_Recover::onCreate() {
    Super::onCreate();
    text = "Recover";
    enabled = 0;
}

void Button_Recover::enable() {
    // Here `enabled` only picks the caption, since this button is drawn either way.
    enabled = playerIsGuest() || loginIsZero() ? 1 : 0;
    text = enabled == 1 ? "Recover" : "Manage";
}

void Button_Recover::onRelease() {
    Super::onRelease();
    // "Manage" acts too: whatever `enabled` is.
    playClick(x, y);
    openPage(settings().accountRecovery);
}

void Button_Logout::onCreate() {
    Super::onCreate();
    text = "Log Out";
    enabled = 1;
}

void Button_Logout::onRelease() {
    Super::onRelease();
    playClick(x, y);
    zulLogout();
}

void Button_Privacy::onCreate() {
    Super::onCreate();
    text = "PrivacyPolicy";
    enabled = 1;
}

void Button_Privacy::enable() { enabled = playerIsGuest() ? 1 : 0; }

void Button_Privacy::onRelease() {
    Super::onRelease();
    if (enabled == 1) openPrivacyPolicy();
}

// ---- the privacy check box ----

void chk_privacy::onCreate() {
    Super::onCreate();
    text = "Accept Privacy Policy";
    enabled = 1;
    checked = 0;
}

void chk_privacy::onStep() {
    Super::onStep();
    // Creation clears the tick; this line changes only `enabled`.
    enabled = playerIsGuest() ? 1 : 0;
}

}  // namespace gv
