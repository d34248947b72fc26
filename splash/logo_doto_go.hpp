// splash/logo_doto_go.hpp: a vanishing dot: once touched by the logo mark it grows
// brighter as it shrinks, and is gone below scale 0.1.
// Events: create, contact with the logo mark (from logo_dot), step.
#pragma once
#include "splash/logo_dot.hpp"

namespace gv {

class logo_doto_go final : public logo_dot {
    GV_KIND(logo_doto_go, logo_dot)
public:
    void onCreate() override;
    void onStep() override;
    void fields(FieldVisitor& v) override {
        logo_dot::fields(v);
        v("xscale", xscale);
        v("yscale", yscale);
    }
};

/// Below this horizontal scale a vanishing dot removes itself.
inline constexpr double kDotGoneScale = 0.1;

}  // namespace gv
