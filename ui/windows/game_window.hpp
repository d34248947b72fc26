// ui/windows/game_window.hpp: the game's sliding windows: a kit window that waits off-screen at
// the right while "closed", slides in while "open", and is drawn tinted. The profile, settings and
// credits windows take their height 10 frames after creation. Events: create, step, timer 0, draw.
#pragma once
#include "ui/kit/window_base.hpp"
#include <string>

namespace gv {

class Windows_Base : public ui_window_base {
    GV_KIND(Windows_Base, ui_window_base)
public:
    static constexpr double kClosedX = 1360;  ///< off the 640-unit playfield, at the right
    static constexpr double kOpenX = 16;
    static constexpr double kOpenY = 140;
    static constexpr int kSettleTimer = 0;
    static constexpr double kSettleFrames = 10;
    static constexpr double kPlacedDepth = -500;  ///< over the home screen, under the run's panels

    std::string status = "closed";  ///< "closed" or "open"

    void onCreate() override;
    /// Replaces the kit window's dragging: the game's windows only slide.
    void onStep() override;
    void onTimer(int timer) override;
    void onDraw(Canvas& canvas) override;
    void fields(FieldVisitor& v) override;

    bool isOpen() const { return status == "open"; }

protected:
    virtual Color tint() const = 0;
    /// Whether the window takes its height 10 frames after creation.
    virtual bool settlesAtCreation() const { return true; }
};

/// The profile window, purple.
class Windows_User : public Windows_Base {
    GV_KIND(Windows_User, Windows_Base)
protected:
    Color tint() const override { return 0x903B74; }
};

/// The settings window, orange.
class Windows_Option : public Windows_Base {
    GV_KIND(Windows_Option, Windows_Base)
protected:
    Color tint() const override { return 0xF17A23; }
};

/// The credits window, grey.
class Windows_Zul : public Windows_Base {
    GV_KIND(Windows_Zul, Windows_Base)
protected:
    Color tint() const override { return 0x646464; }
};

/// The mode `game` that names an open window ("user", "leaderboard", "option", "credits").
bool isWindowMode(const std::string& mode);

}  // namespace gv
