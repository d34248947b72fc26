// gameplay/crate.cpp: the crate warning, the crate and its pick-up effect.
#include "gameplay/crate.hpp"
#include "engine/rate.hpp"
#include "engine/world.hpp"
#include "frame/sound.hpp"
#include "gameplay/cat.hpp"
#include "gameplay/collision.hpp"
#include "gameplay/hooks.hpp"
#include "gameplay/zombie_feel.hpp"

namespace gv {

GV_REGISTER_KIND(objAttention);
GV_REGISTER_KIND(objCassa);
GV_REGISTER_KIND(objAdd_cassa);

namespace {
// Crates and warnings fly over the zombies; the pick-up effect over the crates.
constexpr double kAttentionDepth = -20;
constexpr double kCrateDepth = -10;
constexpr double kPickupDepth = -30;
// The crate's body: a box a little inside its 60-unit picture.
constexpr double kCrateSide = 56;
constexpr double kCrateDensity = 1;
}  // namespace

// ---- warning marker ----

void objAttention::onCreate() {
    World& w = world();
    sprite = "sprAttention";
    imageSpeed = 0;
    depth = kAttentionDepth;
    obj = objCassa::kKindName;
    timers[kDropTimer] = framesFor(kDropDelay);
    add = 1;
    alpha = 0;
    if (audioOn()) {
        SoundId id = playPositioned("sndAlarm", x, y, true, kAlarmPriority);
        w.audio().setGain(id, kAlarmGain);
    }
    y += kStandBelowTop;
}

void objAttention::onStep() {
    const double change = perFrame(kBlinkRate);
    if (add == 1) {
        alpha += change;
        if (alpha > kBlinkHigh) add = 0;
    } else {
        alpha -= change;
        if (alpha < kBlinkLow) add = 1;
    }
}

void objAttention::onTimer(int i) {
    if (i != kDropTimer) return;
    world().create(obj, x, y - kDropAbove);
    world().destroy(*this);
}

void objAttention::onDraw(Canvas& canvas) { canvas.sprite(sprite, 0, x, y, 1, 1, 0, kWhite, alpha); }

void objAttention::onDestroy() { stopCue("sndAlarm"); }

// ---- crate ----

void objCassa::onCreate() {
    World& w = world();
    sprite = "spr_obj_cassa";
    imageSpeed = 0;
    depth = kCrateDepth;
    BodyDef def;
    def.type = BodyType::Dynamic;
    def.shape = Shape::Box;
    def.width = def.height = kCrateSide;
    def.density = kCrateDensity;
    def.gravityScale = 0;  // it keeps the fall speed it starts with
    def.category = collide::kCrate;
    def.mask = collide::kCrateMask;
    Body& b = makeBody(def);
    b.setSpeed(0, perFrame(w.random().real(kFallMin, kFallMax)));
    rnds = w.random().choose({-1, 1});
    z = 0;
    timers[kPushTimer] = framesFor(kPushDelay);
}

void objCassa::onStep() {
    if (y > kGoneBelow) {
        world().destroy(*this);
        return;
    }
    body()->setRotation(body()->rotation() + rnds);
}

void objCassa::onTimer(int i) {
    if (i != kPushTimer) return;
    // A force for one step of 1/60 s, as the zombies' pushes are: the same kick at every rate.
    const double push = world().random().real(-kPushForce, kPushForce);
    body()->applyForce(x, y, stepForce(push, zombie_feel::kOneOffForceRate), 0);
}

void objCassa::onContact(Entity& other) {
    auto* cat = dynamic_cast<objCat*>(&other);
    if (!cat || cat->hit != 1 || dead()) return;
    if (y <= kPickupLine) {
        world().create<objAdd_cassa>(x, y).z = 0;
        if (gameplayHooks().addLife) gameplayHooks().addLife();
    }
    world().destroy(*this);
}

void objCassa::onDraw(Canvas& canvas) {
    canvas.sprite(sprite, z, x, y, 1, 1, -body()->rotation(), kWhite, 1);
}

void objCassa::onDestroy() {
    if (y > kPickupLine) return;  // broken out of sight, behind the barricade: nothing to see or hear
    if (audioOn()) playPositioned("sndCrateBreak", x, y, false, kBreakPriority);
    burst(kWoodShard, x, y, kShards);
}

// ---- pick-up effect ----

void objAdd_cassa::onCreate() {
    sprite = "spr_obj_cassa_pick";
    imageSpeed = 0;
    depth = kPickupDepth;
    scale = 1;
    z = 0;
}

void objAdd_cassa::onStep() {
    scale -= kShrink;
    y -= perFrame(kRiseSpeed);
    if (scale < 0) world().destroy(*this);
}

void objAdd_cassa::onDraw(Canvas& canvas) {
    canvas.sprite(sprite, z, x, y, 2 - scale, 2 - scale, 0, kWhite, scale);
}

}  // namespace gv
