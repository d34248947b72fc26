// run/pause.hpp: the pause button objPause: freezes the run into a snapshot under a veil and
// unfreezes it; while paused the D-pad or the arrows move the focus among the menu buttons and A,
// Enter or Space press the focused one. Events: create, step, timer 0, press, key, pad button,
// draw, destroy.
#pragma once
#include "engine/entity.hpp"
#include "frame/focus.hpp"
#include <vector>

namespace gv {

class objPause final : public Entity {
    GV_KIND(objPause, Entity)
public:
    static constexpr double kBelowViewTop = 82;  ///< y at creation, units below view y
    static constexpr double kSlideSpeed = 700;   ///< units per second, rightward, until x is 0
    static constexpr int kClearTimer = 0;        ///< timer slot that clears the zombies (set by Retry)
    static constexpr int kSnapshotW = 640;       ///< snapshot size, room units
    static constexpr int kSnapshotH = 1136;
    static constexpr double kSnapshotMaxDepth = 1000;  ///< entities this deep or deeper are left out
    static constexpr double kMenuBelow = 200;    ///< the menu buttons stand this far below y, units
    static constexpr double kTitleBelow = 10;    ///< top of "Paused", units below y

    int pause = 0;  ///< 1 while the game is paused
    Ref menuFocus;  ///< the focused pause-menu button while paused (Resume at first)

    void onCreate() override;
    void onStep() override;
    void onTimer(int i) override;
    void onPress() override;
    void onKey(int key) override;
    void onPadButton(int button) override;
    void onDraw(Canvas& canvas) override;
    void onDestroy() override;
    void fields(FieldVisitor& v) override {
        v("pause", pause);
        v("menu_focus", menuFocus);
    }

    /// Pauses the run when it runs, resumes it when paused.
    void toggle();
    /// Deletes the snapshot and any off-screen image still waiting for it. A room restart
    /// removes the button without its removal handler, so the way home calls this first.
    void dropSnapshot();

private:
    /// A focus step in the pause menu.
    void stepMenu(FocusStep s);
    void pauseRun();
    void resumeRun();
    /// Draws every entity picked at the pause into the off-screen image and keeps it as the snapshot.
    void takeSnapshot(Canvas& canvas);
    void drawUnpaused(Canvas& canvas);
    /// The dark veil over the snapshot, over the whole view.
    void drawVeil(Canvas& canvas);

    int surface_ = 0;              ///< off-screen image waiting to be drawn into; 0 when none
    std::vector<Ref> pictured_;    ///< entities that go into it, rearmost first
    bool hasSnapshot_ = false;     ///< the snapshot sprite exists
};

/// Name of the snapshot image while paused.
inline constexpr const char* kSnapshotSprite = "sprScreen";

}  // namespace gv
