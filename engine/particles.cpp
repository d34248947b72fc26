// engine/particles.cpp: particle bursts, stepped once a frame and drawn as sprites.
#include "engine/particles.hpp"
#include "engine/assets.hpp"
#include "engine/random.hpp"
#include "engine/units.hpp"
#include <algorithm>
#include <cmath>

namespace gv {

// Turns named types into short-lived particles and draws them until they age out. A type has to be
// defined before a burst can name it. Each particle stores its type's index, and stepping and
// drawing look the type up again through it, so the type list must keep its order while particles
// live.
int Particles::define(const ParticleType& t) {
    for (size_t i = 0; i < types_.size(); ++i)
        if (types_[i].name == t.name) {
            // Replacing in place keeps the index valid; live particles take the new increments and
            // alphas at once but keep the values drawn at birth.
            types_[i] = t;
            return static_cast<int>(i);
        }
    types_.push_back(t);
    return static_cast<int>(types_.size()) - 1;
}

// The pointer leads into types_, so a later define that appends may leave it dangling.
const ParticleType* Particles::type(const std::string& name) const {
    for (const auto& t : types_)
        if (t.name == name) return &t;
    return nullptr;
}

void Particles::burst(const std::string& name, double x, double y, int n, Random& rnd) {
    int ti = -1;
    for (size_t i = 0; i < types_.size(); ++i)
        if (types_[i].name == name) ti = static_cast<int>(i);
    if (ti < 0) return;
    const ParticleType& t = types_[ti];
    const SpriteInfo* s = assets().sprite(t.sprite);
    const int frames = s ? std::max(1, s->frames()) : 1;
    for (int i = 0; i < n; ++i) {
        P p{};
        p.type = ti;
        p.x = x;
        p.y = y;
        // Whole frames: a life that rounds to 0 still ends at the first step, since age 1 >= 0.
        p.life = std::round(rnd.real(t.lifeMin, t.lifeMax));
        p.dir = rnd.real(t.dirMin, t.dirMax);
        p.speed = rnd.real(t.speedMin, t.speedMax);
        p.angle = t.orientToMotion ? p.dir : rnd.real(t.angleMin, t.angleMax);
        p.size = rnd.real(t.sizeMin, t.sizeMax);
        p.wigglePhase = rnd.real(0, 2 * kPi);
        p.frame = static_cast<int>(rnd.integer(0, frames - 1));
        p.age = 0;
        live_.push_back(p);
    }
}

void Particles::step() {
    for (auto& p : live_) {
        const ParticleType& t = types_[p.type];
        p.x += lengthdirX(p.speed, p.dir);
        p.y += lengthdirY(p.speed, p.dir);
        p.angle += t.angleIncr;
        p.size += t.sizeIncr;
        p.age += 1;
    }
    live_.erase(std::remove_if(live_.begin(), live_.end(), [](const P& p) { return p.age >= p.life; }),
                live_.end());
}

void Particles::draw(Canvas& canvas) const {
    for (const auto& p : live_) {
        const ParticleType& t = types_[p.type];
        double f = p.life > 0 ? p.age / p.life : 1;
        // Two linear fades meeting at mid-life: alphas 1, 1, 0 at age 15 of 20 give f = 0.75 and a
        // = 0.5.
        double a = f < 0.5 ? t.alpha1 + (t.alpha2 - t.alpha1) * (f / 0.5)
                           : t.alpha2 + (t.alpha3 - t.alpha2) * ((f - 0.5) / 0.5);
        // the wiggle may swing a small particle below nothing: it then vanishes, never mirrored
        double size = p.size + t.sizeWiggle * std::sin(p.wigglePhase + p.age * 0.5);
        if (size <= 0) continue;
        canvas.sprite(t.sprite, p.frame, p.x, p.y, size, size, p.angle, kWhite, a);
    }
}

}  // namespace gv
