// engine/path.hpp: a path of points that an entity can follow at a path speed,
// in units per frame, from where it stands when it starts.
#pragma once
#include <vector>

namespace gv {

struct PathPoint {
    double x = 0, y = 0;
};

/// Straight segments from point to point; a closed path also runs from the
/// last point back to the first.
struct Path {
    std::vector<PathPoint> points;
    bool closed = false;

    /// Total length in units.
    double length() const;
    /// The point `distance` units along the path from its first point, clamped to its two ends.
    PathPoint at(double distance) const;
};

}  // namespace gv
