// run/gameover.hpp: the game-over panel objGameOver (the run's score, the best score, retry) and
// its home button objGameOver_home. The D-pad, the arrows or Tab move the focus between the retry
// square and the home button; A, Enter or Space press it. Events: create, step, hold, release, key,
// pad button, draw; press, leave.
#pragma once
#include "engine/entity.hpp"
#include "frame/focus.hpp"

namespace gv {

class objGameOver final : public Entity {
    GV_KIND(objGameOver, Entity)
public:
    static constexpr double kStopY = 568;      ///< units: the slide stops at or below this
    static constexpr double kSlideSpeed = 600;  ///< units per second, downward
    static constexpr double kRetryLeft = -250, kRetryTop = -103;  ///< retry square, from (x, y)
    static constexpr double kRetrySize = 208;  ///< units, both sides; the edges count as inside
    static constexpr int kPlatformWindowsPhone = 7;

    double localscore = 0;  ///< the run's final score
    double hiscore = 0;     ///< the best score shown
    int over = 0;           ///< 1 while the held pointer is inside the retry square
    int focus = 0;          ///< the focused place: 0 the retry square, 1 the home button

    /// Whether a room point lies inside the retry square, edges included.
    bool insideRetry(double px, double py) const;
    /// The retry square as a place for the focus.
    FocusBox retryBox() const;

    void onCreate() override;
    void onStep() override;
    void onHold() override;
    void onRelease() override;
    void onKey(int key) override;
    void onPadButton(int button) override;
    void onDraw(Canvas& canvas) override;
    void fields(FieldVisitor& v) override {
        v("localscore", localscore);
        v("hiscore", hiscore);
        v("over", over);
        v("focus", focus);
    }

private:
    /// The new run: what a release inside the retry square does.
    void retry();
    void stepFocus(FocusStep s);
};

class objGameOver_home final : public Entity {
    GV_KIND(objGameOver_home, Entity)
public:
    static constexpr double kX = 60;            ///< units, set by its creation
    static constexpr double kStartY = 1500;     ///< units, where the panel creates it
    static constexpr double kStopY = 760;       ///< units: the slide stops at or above this
    static constexpr double kSlideSpeed = 400;  ///< units per second, upward

    int frame = 0;  ///< 0 normally, 1 while pressed

    void onCreate() override;
    void onStep() override;
    void onPress() override;
    void onLeave() override;
    void onRelease() override;
    void onDraw(Canvas& canvas) override;
    void fields(FieldVisitor& v) override { v("frame", frame); }
};

/// Stops every playing sound and restarts the arcade room (the way home from a game over).
void goHome();

}  // namespace gv
