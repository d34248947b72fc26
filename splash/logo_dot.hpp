// splash/logo_dot.hpp: a dot of the splash that fades in once the logo mark has touched it.
// Events: create, contact with the logo mark, step.
#pragma once
#include "engine/entity.hpp"

namespace gv {

class logo_dot : public Entity {
    GV_KIND(logo_dot, Entity)
public:
    int started = 0;  ///< 1 from the first touch of the logo mark on

    void onCreate() override;
    void onContact(Entity& other) override;
    void onStep() override;
    void fields(FieldVisitor& v) override {
        v("started", started);
        v("alpha", alpha);
    }

protected:
    /// Gives the dot its sensor body, so the logo mark's touch is seen.
    void makeTouchBody(double radius);
};

/// The touch bodies' radii of a dot and of a vanishing dot, units.
inline constexpr double kDotRadius = 12, kDotGoRadius = 14;
/// Opacity (and for a vanishing dot, shrinking scale) per frame once started, as R × this.
inline constexpr double kDotChangePerR = 0.001;

}  // namespace gv
