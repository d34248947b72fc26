// splash/logo_center.hpp: the splash's logo mark. It reads the music setting,
// flies in along path_logo while the jingle plays, and lights the dots it touches.
// Events: create, step, key (Back ends the program).
#pragma once
#include "engine/entity.hpp"

namespace gv {

class logo_center final : public Entity {
    GV_KIND(logo_center, Entity)
public:
    void onCreate() override;
    void onStep() override;
    void onKey(int key) override;
    void fields(FieldVisitor& v) override { v("path_speed", pathSpeed); }
};

/// How far above its placed position the mark starts, in units: the path brings it back.
inline constexpr double kLogoRise = 512 + 112;
/// The path's speed at the start and the speed above which it no longer grows, units per frame.
inline constexpr double kLogoStartSpeed = 4, kLogoTopSpeed = 20;
/// What the speed grows by each frame, as R × this.
inline constexpr double kLogoSpeedUpPerR = 0.5;
/// The mark's reach as the dots' trigger: the dots it passes within this of start.
inline constexpr double kLogoTouchRadius = 56;

}  // namespace gv
