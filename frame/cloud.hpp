// frame/cloud.hpp: the drifting clouds, front and back. Decoration with a wrap-around drift.
// Events: create, step, draw.
#pragma once
#include "engine/entity.hpp"

namespace gv {

class objCloud : public Entity {
    GV_KIND(objCloud, Entity)
public:
    int frame = 1;       ///< frame of sprCloudSwf, 1 to 8
    double s = 1;        ///< scale, both axes
    double opacity = 1;
    double tilt = 0;     ///< degrees counter-clockwise
    int dir = 1;         ///< +1 drifts right, -1 left

    void onCreate() override;
    void onStep() override;
    void onDraw(Canvas& canvas) override;
    void fields(FieldVisitor& v) override {
        v("frame", frame);
        v("s", s);
        v("opacity", opacity);
        v("tilt", tilt);
        v("dir", dir);
    }

protected:
    /// Draws frame, scale and direction for a cloud whose scale lies in [lo, hi).
    void pick(double lo, double hi);
};

class objCloudBack final : public objCloud {
    GV_KIND(objCloudBack, objCloud)
public:
    void onCreate() override;
};

}  // namespace gv
