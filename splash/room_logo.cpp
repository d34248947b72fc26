// splash/room_logo.cpp: the splash scene, first in the scene order: its size and
// what stands in it. A trail of dots lies along the end of the mark's flight,
// so the mark lights them as it passes, with sparks beside it that flash and vanish.
#include "engine/assets.hpp"
#include "engine/world.hpp"
#include "splash/logo_center.hpp"
#include "splash/logo_center_text.hpp"
#include "splash/logo_doto_go.hpp"
#include "splash/room_configurator_logo.hpp"
#include <algorithm>
#include <cmath>

namespace gv {

namespace {
/// The splash scene is 400 by 640: the configurator's shift by the text's
/// x - 200 then centres the view on the text, and its fit makes the logo large.
constexpr double kRoomW = 400, kRoomH = 640;
constexpr double kTextX = 200, kTextY = 300;
/// Where the mark comes to rest at the end of its flight.
constexpr double kMarkX = 200, kMarkY = 170;
/// The trail: from this far along the flight to this far, a dot every kDotGap units.
constexpr double kTrailFrom = 360, kTrailTo = 690, kDotGap = 30;
/// A spark every kSparkGap units, kSparkSide to either side of the trail in turn
/// (within the mark's reach, so it is touched), at one of two sizes.
constexpr double kSparkGap = 75, kSparkSide = 28;
constexpr double kSparkScales[] = {1.6, 1.2};
constexpr double kDotDepth = 10;  // under the mark and the text

/// The unit normal of the path at a distance along it.
PathPoint normalAt(const Path& path, double d) {
    const PathPoint a = path.at(d - 1), b = path.at(d + 1);
    const double len = std::hypot(b.x - a.x, b.y - a.y);
    if (len == 0) return {0, 0};
    return {-(b.y - a.y) / len, (b.x - a.x) / len};
}

void populate(World& w) {
    if (const Path* path = assets().path("path_logo")) {
        // The flight starts where the mark is put by its creation: kLogoRise above its place.
        const PathPoint start = path->at(0);
        const double ox = kMarkX - start.x, oy = kMarkY - kLogoRise - start.y;
        const double end = std::min(kTrailTo, path->length());
        for (double d = kTrailFrom; d <= end; d += kDotGap) {
            const PathPoint p = path->at(d);
            w.create<logo_dot>(ox + p.x, oy + p.y).depth = kDotDepth;
        }
        int n = 0;
        for (double d = kTrailFrom + kSparkGap / 2; d <= end; d += kSparkGap, ++n) {
            const PathPoint p = path->at(d), side = normalAt(*path, d);
            const double off = n % 2 == 0 ? kSparkSide : -kSparkSide;
            auto& spark = w.create<logo_doto_go>(ox + p.x + side.x * off, oy + p.y + side.y * off);
            spark.xscale = spark.yscale = kSparkScales[n % 2];
            spark.depth = kDotDepth;
        }
    }
    w.create<logo_center_text>(kTextX, kTextY);
    w.create<logo_center>(kMarkX, kMarkY);
    w.create<room_configurator_logo>(0, 0);  // after the text, whose place it reads
}

const bool registered = [] {
    // Before the arcade room (order 0): the program opens on the splash.
    gameDef().rooms.push_back(RoomDef{"roomLogo", kRoomW, kRoomH, populate, -1});
    return true;
}();
}  // namespace

}  // namespace gv
