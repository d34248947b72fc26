// ui/windows/profile_window.hpp: what lies on the profile window: the account label and the
// account actions (log in or again, register behind the privacy check box, recover or manage,
// log out, the privacy policy). Each control but the log-out button works out every frame from
// the player's state whether it is enabled, and so whether it is shown.
// Events: create, step, release (buttons), draw.
#pragma once
#include "ui/kit/checkbox.hpp"
#include "ui/kit/component_base.hpp"
#include "ui/windows/window_button.hpp"
#include <string>

namespace gv {

/// Whether the player is a guest (the token is the guest marker).
bool playerIsGuest();
/// Whether `login` is 0 (not logged in).
bool loginIsZero();

/// The account label: the brand's heading, the user name and one status text.
class label_account final : public ui_component_base {
    GV_KIND(label_account, ui_component_base)
public:
    static constexpr const char* kGuestText = "You can login or create a New User";
    static constexpr const char* kOfflineText =
        "You are offline!#there is a problem with your account#or with the server##-You can try "
        "Re-Login#-Check if our Website is working.#Maybe we are offline##-Go to options and reset data "
        "#and try login again!";
    static constexpr const char* kNoNetworkText = "You are offline#need an internet connection";
    static constexpr const char* kOnlineText = "You are online!";

    std::string text = "undefined";  ///< never shown; its line height places the lines
    int internet = 0;                ///< the network as the room started

    void onCreate() override;
    void onDraw(Canvas& canvas) override;
    void fields(FieldVisitor& v) override;

    /// The status text for the player's state.
    std::string statusText() const;
};

/// The profile window's buttons: purple, drawn and acting only while enabled unless said.
class Button_Profile : public Button_Window {
    GV_KIND(Button_Profile, Button_Window)
public:
    void onCreate() override;
    void onStep() override;

protected:
    /// The enabling rule, every frame after following the window.
    virtual void enable() {}
    bool hiddenWhenDisabled() const override { return true; }
};

/// "Login" / "Re-Login": the login or re-login dialog.
class Button_Login final : public Button_Profile {
    GV_KIND(Button_Login, Button_Profile)
public:
    void onCreate() override;
    void onRelease() override;

protected:
    void enable() override;
};

/// "Register": the registration dialog, once the privacy policy is accepted.
class Button_Register final : public Button_Profile {
    GV_KIND(Button_Register, Button_Profile)
public:
    static constexpr const char* kNeedPrivacy = "You need to accept our Privacy Policy";
    void onCreate() override;
    void onRelease() override;

protected:
    void enable() override;
};

/// "Recover" / "Manage": the account-recovery page, on every release.
class Button_Recover final : public Button_Profile {
    GV_KIND(Button_Recover, Button_Profile)
public:
    void onCreate() override;
    void onRelease() override;

protected:
    void enable() override;
    bool hiddenWhenDisabled() const override { return false; }
};

/// "Log Out": a new guest identity.
class Button_Logout final : public Button_Profile {
    GV_KIND(Button_Logout, Button_Profile)
public:
    void onCreate() override;
    void onRelease() override;

protected:
    bool hiddenWhenDisabled() const override { return false; }
};

/// "PrivacyPolicy": the privacy-policy page, for guests.
class Button_Privacy final : public Button_Profile {
    GV_KIND(Button_Privacy, Button_Profile)
public:
    void onCreate() override;
    void onRelease() override;

protected:
    void enable() override;
};

/// "Accept Privacy Policy": shown to guests; toggles on every press on it (kit check box).
class chk_privacy final : public Checkbox_Base {
    GV_KIND(chk_privacy, Checkbox_Base)
public:
    void onCreate() override;
    void onStep() override;
};

}  // namespace gv
