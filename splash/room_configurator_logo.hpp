// splash/room_configurator_logo.hpp: the splash configurator: fits and shifts the
// view (again when the display changes size), draws the splash's night backdrop,
// and after 5 seconds starts the arcade room.
// Events: create, step, timer 0 (go to the arcade room), draw.
#pragma once
#include "engine/entity.hpp"

namespace gv {

class room_configurator_logo final : public Entity {
    GV_KIND(room_configurator_logo, Entity)
public:
    void onCreate() override;
    void onStep() override;
    void onTimer(int timer) override;
    void onDraw(Canvas& canvas) override;

private:
    int fittedW_ = 0, fittedH_ = 0;  ///< the display size the view was fitted to
    /// Fits the view to the splash scene and moves it onto the logo text.
    void fitView();
};

/// How long the splash shows, in seconds.
inline constexpr double kSplashSeconds = 5;

}  // namespace gv
