// ui/windows/close_button.hpp: a window's close button: a kit button that closes its window on
// every release, switches shooting on at once and gives the home screen back 0.7 seconds later.
// It answers the Back key as a release while a window is open. Events: create, release, timer 0,
// key, draw (and the kit button's press and leave).
#pragma once
#include "ui/kit/button.hpp"

namespace gv {

class Button_Close : public Button_Base {
    GV_KIND(Button_Close, Button_Base)
public:
    static constexpr int kHomeTimer = 0;
    static constexpr double kHomeSeconds = 0.7;

    void onCreate() override;
    void onRelease() override;
    void onTimer(int timer) override;
    void onKey(int key) override;
    /// Replaces the kit button's look: the sprite alone, no caption.
    void onDraw(Canvas& canvas) override;
};

}  // namespace gv
