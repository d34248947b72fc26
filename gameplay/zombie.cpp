// gameplay/zombie.cpp: the zombies' start of motion, their frame rule (turning toward the
// reverse of their motion, landing, wobble, depth limit), the knock-out and removal effects.
#include "gameplay/zombie.hpp"
#include "engine/rate.hpp"
#include "engine/units.hpp"
#include "engine/world.hpp"
#include "frame/sound.hpp"
#include "gameplay/cat.hpp"
#include "gameplay/collision.hpp"
#include "gameplay/zombie_dead.hpp"
#include "gameplay/zombie_feel.hpp"
#include <algorithm>
#include <cmath>

namespace gv {

GV_REGISTER_KIND(objZombie1);
GV_REGISTER_KIND(objZombie2);
GV_REGISTER_KIND(objZombie3);

namespace {
constexpr double kZombieDepth = 0;  // over the barricade, under the crates
constexpr double kLandedLeft = -180, kLandedRight = 180;
constexpr int kLastColour = 5;  // parachute colours 0 to 5
// The body keeps its turn as a single-precision angle in radians: within this of the exact
// value it is the same turn; beyond it the body was turned from outside.
constexpr double kTurnSlack = 1e-3, kTurnGrain = 1e-4;  // degrees

/// Newtons that give, over one physics step, the impulse of `newtons` acting for 1/60 second.
double oneOff(double newtons) { return stepForce(newtons, zombie_feel::kOneOffForceRate); }

/// Creates the dead variant D in place of zombie `z`, carrying its colour, frame and turn.
template <class D> Entity& makeDead(objZombie& z) {
    auto& dead = world().create<D>(z.x, z.y);
    dead.p = z.p;
    dead.z = z.z;
    if (dead.body()) dead.body()->setRotation(z.bodyRotation());
    return dead;
}
}  // namespace

// ---- common kind ----

void objZombie::onCreate() {
    p = static_cast<int>(world().random().integer(0, kLastColour));
    aimdir = 0;
    landing = 0;
    valve = 1;
    yx = 0;
    depth = kZombieDepth;
    imageSpeed = 0;
    timers[kPushTimer] = framesFor(kPushDelay);
}

void objZombie::makeZombieBody(double mass, double damping) {
    namespace feel = zombie_feel;
    BodyDef def;
    def.shape = Shape::Circle;
    def.radius = feel::kBodyRadius;
    def.mass = mass;
    def.friction = feel::kFriction;
    def.restitution = feel::kRestitution;
    def.linearDamping = damping;
    def.gravityScale = 0;      // no world gravity: kind 1 pulls itself down, kinds 2 and 3 coast
    def.fixedRotation = true;  // the frame rule alone turns the body
    def.category = collide::kZombie;
    def.mask = collide::kZombieMask;
    makeBody(def);
    setBodyRotation(0);
}

double objZombie::bodyRotation() {
    if (!body()) return turn_;
    const double held = body()->rotation();
    if (std::fabs(held - turn_) > kTurnSlack) turn_ = std::round(held / kTurnGrain) * kTurnGrain;
    return turn_;
}

void objZombie::setBodyRotation(double degrees) {
    turn_ = degrees;
    if (body()) body()->setRotation(degrees);
}

void objZombie::onStep() {
    Body* b = body();
    if (!b) return;
    // 1. The reverse of the motion, until landed.
    if (landing == 0) aimdir = pointDirection(b->x(), b->y(), b->xPrevious(), b->yPrevious());
    // 2. Landing below the line: the wobble stops, the turning target is fixed to one side.
    if (y > kLandingLine) {
        valve = 0;
        if (landing == 0) {
            aimdir = world().random().choose({kLandedLeft, kLandedRight});
            yx = landedStep();
            landing = 1;
        }
    }
    // 3. and 4. One step toward the rounded target; a step up that overshoots is taken back.
    const double target = std::round(rotationTarget());
    const double step = kBaseStep + yx;
    double rotation = bodyRotation();
    if (target > rotation) rotation += step;
    if (target < rotation) rotation -= step;
    // 5. Wobble every second frame.
    if (valve == 1) {
        rotation += kWobble;
        valve = 0;
    } else {
        valve = 1;
    }
    setBodyRotation(rotation);
    // 6. Sunk too deep.
    if (y > depthLimit()) world().destroy(*this);
}

void objZombie::onTimer(int i) {
    if (i != kPushTimer || !body()) return;
    body()->applyForce(x, y, oneOff(sidePush()), 0);
}

void objZombie::onContact(Entity& other) {
    auto* cat = dynamic_cast<objCat*>(&other);
    if (!cat || cat->hit != 1) return;
    Entity& dead = createDead();
    Body* db = dead.body();
    if (db) {
        if (x - cat->x >= 0)
            db->applyForce(dead.x + kFlingDx, dead.y + kFlingDy, oneOff(kFlingX), oneOff(-kFlingY));
        else
            db->applyForce(dead.x - kFlingDx, dead.y + kFlingDy, oneOff(-kFlingX), oneOff(kFlingY));
    }
    world().destroy(*this);
}

void objZombie::onDestroy() {
    burst(kSmokePuff, x, y, kPuffParticles);
    if (y <= kShardLine) burst(kStoneShard, x, y, kShardParticles);
}

void objZombie::fields(FieldVisitor& v) {
    Super::fields(v);
    v("p", p);
    v("z", z);
    v("aimdir", aimdir);
    v("landing", landing);
    v("valve", valve);
    v("yx", yx);
    // the body rotation, degrees clockwise, for the driver's dump and set
    double rotation = bodyRotation();
    v("rotation", rotation);
    if (rotation != turn_) setBodyRotation(rotation);
}

// ---- kind 1 ----

void objZombie1::onCreate() {
    objZombie::onCreate();
    z = 0;
    makeZombieBody(zombie_feel::kParachuteMass, zombie_feel::kParachuteDamping);
    Random& r = world().random();
    const double side = r.choose({-1300.0, -900.0, -750.0, 750.0, 900.0, 1300.0});
    const double down = r.real(kStartDownMin, kStartDownMax);
    body()->applyForce(x, y, oneOff(side), oneOff(down));
}

void objZombie1::onStep() {
    // The canopy's steady pull: with the drag it settles on the sinking speed. Not while the
    // physics is frozen, or the pulls would pile up until it runs again.
    if (Body* b = body(); b && !physicsFrozen()) {
        const double sink = toMetres(zombie_feel::kParachuteSinkSpeed);
        b->applyForce(x, y, 0, steadyForce(b->mass() * zombie_feel::kParachuteDamping * sink));
    }
    objZombie::onStep();
}

double objZombie1::sidePush() { return world().random().choose({-1000.0, -750.0, -500.0, 500.0, 750.0, 1000.0}); }

Entity& objZombie1::createDead() { return makeDead<objZombie1_dead>(*this); }

void objZombie1::onDraw(Canvas& canvas) {
    const double a = -kDrawTurn * bodyRotation();
    canvas.sprite("sprParachute_1", p, x, y, 1, 1, a);
    canvas.sprite("sprZombie_1", z, x, y, 1, 1, a);
}

// ---- kind 2 ----

void objZombie2::onCreate() {
    objZombie::onCreate();
    Random& r = world().random();
    z = static_cast<int>(r.choose({0.0, 1.0, 2.0}));
    makeZombieBody(zombie_feel::kFallerMass, 0);
    body()->setSpeed(0, perFrame(r.real(kSpeedMin, kSpeedMax)));
}

double objZombie2::sidePush() { return world().random().real(-kPushMax, kPushMax); }

Entity& objZombie2::createDead() { return makeDead<objZombie2_dead>(*this); }

void objZombie2::onDraw(Canvas& canvas) {
    canvas.sprite("sprZombie_2", z, x, y, 1, 1, -bodyRotation());
}

// ---- kind 3 ----

void objZombie3::onCreate() {
    objZombie::onCreate();
    Random& r = world().random();
    z = static_cast<int>(r.choose({0.0, 1.0, 2.0, 4.0}));  // frame 3 is not a kind-3 body
    makeZombieBody(zombie_feel::kFallerMass, 0);
    body()->setSpeed(0, perFrame(r.real(kSpeedMin, kSpeedMax)));
}

double objZombie3::sidePush() { return world().random().real(-kPushMax, kPushMax); }

Entity& objZombie3::createDead() { return makeDead<objZombie3_dead>(*this); }

void objZombie3::onDraw(Canvas& canvas) {
    canvas.sprite("sprZombie_3", z, x, y, 1, 1, -bodyRotation());
}

}  // namespace gv
