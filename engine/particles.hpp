// engine/particles.hpp: the one particle system: types with ranges drawn per
// particle, bursts of N at a point, stepped and drawn by the world.
#pragma once
#include "engine/canvas.hpp"
#include <string>
#include <vector>

namespace gv {

class Random;

struct ParticleType {
    std::string name;
    std::string sprite;               ///< one random frame per particle, not animated
    double lifeMin = 20, lifeMax = 20;  ///< frames
    double dirMin = 0, dirMax = 0;      ///< degrees counter-clockwise
    double speedMin = 0, speedMax = 0;  ///< units per frame
    double alpha1 = 1, alpha2 = 1, alpha3 = 1;  ///< birth, mid-life, end
    bool orientToMotion = false;
    double angleMin = 0, angleMax = 0;  ///< start angle when not oriented
    double angleIncr = 0;               ///< degrees counter-clockwise per frame
    double sizeMin = 1, sizeMax = 1, sizeIncr = 0, sizeWiggle = 0;
};

class Particles {
public:
    /// Defines (or replaces) a type; returns its index.
    int define(const ParticleType& t);
    const ParticleType* type(const std::string& name) const;
    /// Emits n particles of a type at (x, y).
    void burst(const std::string& type, double x, double y, int n, Random& rnd);
    void step();
    void draw(Canvas& canvas) const;
    void clear() { live_.clear(); }
    size_t count() const { return live_.size(); }
    double depth = 0;  ///< drawn among the entities at this depth

private:
    struct P {
        int type;
        double x, y, dir, speed, life, age, angle, size, wigglePhase;
        int frame;
    };
    std::vector<ParticleType> types_;
    std::vector<P> live_;
};

}  // namespace gv
