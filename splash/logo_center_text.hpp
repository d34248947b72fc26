// splash/logo_center_text.hpp: the splash's logo text, which fades in from 1.5 seconds on.
// Events: create, timer 0 (start), step.
#pragma once
#include "engine/entity.hpp"

namespace gv {

class logo_center_text final : public Entity {
    GV_KIND(logo_center_text, Entity)
public:
    int started = 0;  ///< 1 once its timer has fired

    void onCreate() override;
    void onTimer(int timer) override;
    void onStep() override;
    void fields(FieldVisitor& v) override {
        v("started", started);
        v("alpha", alpha);
    }
};

/// Seconds before the text starts to fade in.
inline constexpr double kLogoTextDelay = 1.5;
/// Opacity added each frame once started, as R × this; it grows past 1 without limit.
inline constexpr double kLogoTextFadePerR = 0.0009;

}  // namespace gv
