// gameplay/zombie_dead.cpp: the dead variants' body, shrinking and drawing.
#include "gameplay/zombie_dead.hpp"
#include "engine/world.hpp"
#include "gameplay/collision.hpp"
#include "gameplay/zombie_feel.hpp"

namespace gv {

// Gives a knocked-out zombie a body that meets nothing, then lets it shrink until it is gone.
// Creation starts it at full scale; its creator then supplies the frames and rotation. Each step
// lowers the scale, and drawing combines that scale with the body's current rotation.
GV_REGISTER_KIND(objZombie1_dead);
GV_REGISTER_KIND(objZombie2_dead);
GV_REGISTER_KIND(objZombie3_dead);

namespace {
constexpr double kDeadDepth = -1;  // over the live zombies
}

void objZombieDead::onCreate() {
    namespace feel = zombie_feel;
    scale = 1;
    depth = kDeadDepth;
    imageSpeed = 0;
    BodyDef def;
    def.shape = Shape::Circle;
    def.radius = feel::kBodyRadius;
    def.mass = feel::kDeadMass;
    def.linearDamping = feel::kDeadDamping;
    def.angularDamping = feel::kDeadAngularDamping;
    // Without gravity, only a push from outside moves the body, and the damping slows it.
    def.gravityScale = 0;
    def.category = collide::kDead;
    def.mask = collide::kDeadMask;  // passes through everything
    makeBody(def);
}

void objZombieDead::onStep() {
    scale -= kShrink;
    // Starting at 1 and losing 0.02 a frame, it lasts about 50 frames.
    if (scale < 0) world().destroy(*this);
}

void objZombieDead::fields(FieldVisitor& v) {
    Super::fields(v);
    v("p", p);
    v("z", z);
    v("scale", scale);
    // the body rotation, degrees clockwise, for the driver's dump and set
    if (Body* b = body()) {
        double rotation = b->rotation();
        const double held = rotation;
        v("rotation", rotation);
        // Written back only if the visitor changed the value, so a plain dump leaves the body
        // untouched.
        if (rotation != held) b->setRotation(rotation);
    }
}

namespace {
// Negated because the body counts degrees clockwise and the drawn angle runs the other way; 0
// without a body.
double drawnAngle(Entity& e) { return e.body() ? -e.body()->rotation() : 0; }
}  // namespace

void objZombie1_dead::onDraw(Canvas& canvas) {
    const double a = drawnAngle(*this);
    canvas.sprite("sprParachute_1", p, x, y, scale, scale, a);
    canvas.sprite("sprZombie_1", z, x, y, scale, scale, a);
}

void objZombie2_dead::onDraw(Canvas& canvas) { canvas.sprite("sprZombie_2", z, x, y, scale, scale, drawnAngle(*this)); }

void objZombie3_dead::onDraw(Canvas& canvas) { canvas.sprite("sprZombie_3", z, x, y, scale, scale, drawnAngle(*this)); }

}  // namespace gv
