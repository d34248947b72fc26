// frame/gamestart.cpp: game start: the settings, the particle system's types, the overlay size.
#include "frame/gamestart.hpp"
#include "engine/world.hpp"
#include "frame/globals.hpp"
#include "frame/sound.hpp"

namespace gv {

GV_REGISTER_KIND(objGameStart);

namespace {

/// The night colour of the sky image's top: the screen shows it where a wide or tall view
/// reaches past the sky.
constexpr Color kNightSky = 0x070B24;

ParticleType shard(const char* name, const char* sprite) {
    ParticleType t;
    t.name = name;
    t.sprite = sprite;
    t.lifeMin = 20;
    t.lifeMax = 40;
    t.dirMin = 0;
    t.dirMax = 360;
    t.speedMin = 2;
    t.speedMax = 3;
    t.alpha1 = 0.8;
    t.alpha2 = 0.8;
    t.alpha3 = 0;
    t.orientToMotion = true;
    return t;
}

ParticleType smokePuff() {
    ParticleType t;
    t.name = kSmokePuff;
    t.sprite = "sprSmokePuff";
    t.lifeMin = 5;
    t.lifeMax = 25;
    t.alpha1 = 0;
    t.alpha2 = 1;
    t.alpha3 = 0;
    t.angleMin = 0;
    t.angleMax = 360;
    t.angleIncr = 2;
    t.sizeMin = 0.1;
    t.sizeMax = 0.5;
    t.sizeIncr = 0.01;
    t.sizeWiggle = 0.51;
    return t;
}

}  // namespace

void objGameStart::onGameStart() {
    global().music = 1;
    global().audio = 1;
    Particles& ps = world().particles();
    ps.clear();
    ps.define(shard(kWoodShard, "sprWoodShard"));
    ps.define(shard(kStoneShard, "sprStoneShard"));
    ps.define(smokePuff());
    world().setOverlaySize(kOverlayWidth, kOverlayHeight);
    world().canvas().setBackdrop(kNightSky);
}

}  // namespace gv
