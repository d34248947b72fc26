// engine/path.cpp: length of a path and the point at a distance along it.
#include "engine/path.hpp"
#include <cmath>

namespace gv {

namespace {
/// The number of segments, and segment i's two ends.
size_t segments(const Path& p) {
    if (p.points.size() < 2) return 0;
    return p.closed ? p.points.size() : p.points.size() - 1;
}
const PathPoint& segEnd(const Path& p, size_t i) { return p.points[(i + 1) % p.points.size()]; }
double segLength(const Path& p, size_t i) {
    const PathPoint &a = p.points[i], &b = segEnd(p, i);
    return std::hypot(b.x - a.x, b.y - a.y);
}
}  // namespace

double Path::length() const {
    double total = 0;
    for (size_t i = 0; i < segments(*this); ++i) total += segLength(*this, i);
    return total;
}

PathPoint Path::at(double distance) const {
    if (points.empty()) return {};
    if (distance <= 0 || segments(*this) == 0) return points.front();
    double left = distance;
    for (size_t i = 0; i < segments(*this); ++i) {
        const double len = segLength(*this, i);
        if (left <= len && len > 0) {
            const PathPoint &a = points[i], &b = segEnd(*this, i);
            const double t = left / len;
            return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
        }
        left -= len;
    }
    return closed ? points.front() : points.back();
}

}  // namespace gv
