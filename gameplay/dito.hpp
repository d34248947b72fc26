// gameplay/dito.hpp: the finger hint objDito: shown after 4 seconds on the home screen, gone when
// the pointer moves onto it or a run starts. Events: create, timer 0, step, pointer enter, draw.
#pragma once
#include "engine/entity.hpp"

namespace gv {

class objDito final : public Entity {
    GV_KIND(objDito, Entity)
public:
    static constexpr double kShowSeconds = 4;   ///< hidden this long after creation
    static constexpr double kFadeFactor = 0.5;  ///< opacity gained per frame is this times R
    static constexpr double kAnimFps = 8;       ///< the sprite's own animation, frames per second

    int start = 0;       ///< 1 once shown
    double opacity = 0;  ///< drawn as at most 1

    void onCreate() override;
    void onTimer(int timer) override;
    void onStep() override;
    void onEnter() override;
    void onDraw(Canvas& canvas) override;
    void fields(FieldVisitor& v) override {
        v("start", start);
        v("opacity", opacity);
        v("frame", imageIndex);
    }
};

}  // namespace gv
