// ui/windows/main_menu.hpp: the eight home-screen buttons (kind `objMainMenu`): they slide in from
// the sides, open the four windows or the maker's pages on a release in mode "home", and go up
// in a puff of smoke when a run starts. Events: create, step, press, leave, release, draw, destroy.
#pragma once
#include "engine/entity.hpp"

namespace gv {

class Windows_Base;

class objMainMenu : public Entity {
    GV_KIND(objMainMenu, Entity)
public:
    static constexpr double kLeftTarget = 64, kRightTarget = 576;
    static constexpr double kDepth = -50;  ///< over the playfield, under the windows
    static constexpr int kPuff = 2;

    int subI = 0;  ///< pressed: set by a press, cleared on leave and after every release; the image drawn

    void onCreate() override;
    void onStep() override;
    void onPress() override;
    void onLeave() override;
    void onRelease() override;
    void onDraw(Canvas& canvas) override;
    void onDestroy() override;
    void fields(FieldVisitor& v) override { v("subI", subI); }

    /// What a release does in mode "home" when the press began on this button.
    virtual void act() {}

protected:
    virtual double startX() const = 0;
    virtual double targetX() const = 0;
    /// Opens a closed window: shooting off, the window "open", the mode its own, a click.
    void openWindow(Windows_Base* w, const char* mode);
};

#define GV_MAIN_MENU_BUTTON(Name, Start, Target, Sprite)       \
    class Name final : public objMainMenu {                    \
        GV_KIND(Name, objMainMenu)                             \
    public:                                                    \
        void onCreate() override {                             \
            sprite = Sprite;                                   \
            Super::onCreate();                                 \
        }                                                      \
        void act() override;                                   \
                                                               \
    protected:                                                 \
        double startX() const override { return Start; }      \
        double targetX() const override { return Target; }    \
    };

GV_MAIN_MENU_BUTTON(objUser, -100, kLeftTarget, "sprButtonUser")
GV_MAIN_MENU_BUTTON(objLeaderboard, -110, kLeftTarget, "sprButtonLeaderboard")
GV_MAIN_MENU_BUTTON(objOption, -120, kLeftTarget, "sprButtonOption")
GV_MAIN_MENU_BUTTON(objCredits, -130, kLeftTarget, "sprButtonCredits")
GV_MAIN_MENU_BUTTON(objFacebook, 750, kRightTarget, "sprButtonFacebook")
GV_MAIN_MENU_BUTTON(objTwitter, 760, kRightTarget, "sprButtonTwitter")
GV_MAIN_MENU_BUTTON(objRate, 770, kRightTarget, "sprButtonRate")

#undef GV_MAIN_MENU_BUTTON

/// The button without an action: it has no release, so its pressed look stays until the pointer leaves.
class objConfig final : public objMainMenu {
    GV_KIND(objConfig, objMainMenu)
public:
    void onCreate() override {
        sprite = "sprButtonConfig";
        Super::onCreate();
    }
    void onRelease() override {}

protected:
    double startX() const override { return -120; }
    double targetX() const override { return kLeftTarget; }
};

}  // namespace gv
