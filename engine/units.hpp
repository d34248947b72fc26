// engine/units.hpp: conversions between game units and physics units, and
// angle helpers. One place for every conversion.
#pragma once
#include <cmath>

namespace gv {

/// Playfield units per physics metre.
inline constexpr double kPixelsPerMetre = 32.0;
inline constexpr double kPi = 3.14159265358979323846;

inline constexpr double toMetres(double units) { return units / kPixelsPerMetre; }
inline constexpr double toUnits(double metres) { return metres * kPixelsPerMetre; }
inline constexpr double degToRad(double deg) { return deg * kPi / 180.0; }
inline constexpr double radToDeg(double rad) { return rad * 180.0 / kPi; }

/// Speed in metres per second to playfield units per frame at R frames per second.
inline constexpr double toUnitsPerFrame(double mps, double fps) { return toUnits(mps) / fps; }
/// Playfield units per frame at R frames per second to metres per second.
inline constexpr double toMetresPerSecond(double upf, double fps) { return toMetres(upf) * fps; }

/// Direction from (x1, y1) to (x2, y2), degrees counter-clockwise with y
/// downward, in [0, 360); 0 for the same point.
inline double pointDirection(double x1, double y1, double x2, double y2) {
    if (x1 == x2 && y1 == y2) return 0;
    double d = radToDeg(std::atan2(-(y2 - y1), x2 - x1));
    if (d < 0) d += 360;
    if (d >= 360) d -= 360;
    return d;
}
inline double pointDistance(double x1, double y1, double x2, double y2) {
    return std::hypot(x2 - x1, y2 - y1);
}
/// x component of a vector of length len along dir (degrees counter-clockwise).
inline double lengthdirX(double len, double dir) { return len * std::cos(degToRad(dir)); }
/// y component (y downward) of a vector of length len along dir.
inline double lengthdirY(double len, double dir) { return -len * std::sin(degToRad(dir)); }

}  // namespace gv
