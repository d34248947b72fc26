// engine/physics.cpp: bodies in the Box2D world, in game units.
#include "engine/physics.hpp"
#include "engine/entity.hpp"
#include "engine/units.hpp"
#include "engine/world.hpp"
#include <algorithm>
#include <box2d/box2d.h>
#include <cmath>
#include <cstdio>
#include <string>

namespace gv {

namespace {
/// R, the body's world's frame rate: speeds read and given by the game are in units per frame.
double rate(const World& w) { return w.fps(); }

// Far beyond any room, speed or push the game makes, yet small enough that
// Box2D's floats stay finite through a step.
constexpr double kMaxUnits = 1e7;   ///< positions (units) and speeds (units per frame)
constexpr double kMaxForce = 1e12;  ///< forces (newtons) and impulses (newton-seconds)

/// A debug line to the body's world's console.
void say(World& w, const std::string& line) { w.log(line); }

/// A pair of values a body may be given: false (nothing is given) when one is
/// not finite; a value beyond `limit` is brought back to it. A debug line either way.
bool usable(World& w, const char* what, double& a, double& b, double limit) {
    // This test has to come first: NaN compares false with the limit, so it would pass the range
    // check below and reach Box2D.
    if (!std::isfinite(a) || !std::isfinite(b)) {
        say(w, std::string("physics: ") + what + " (" + std::to_string(a) + ", " + std::to_string(b) + ") is not finite, ignored");
        return false;
    }
    if (std::fabs(a) > limit || std::fabs(b) > limit) {
        say(w, std::string("physics: ") + what + " (" + std::to_string(a) + ", " + std::to_string(b) + ") clamped");
        // Each value is clamped on its own, so a vector's direction can change: (2e7, 1e7) with
        // limit 1e7 becomes (1e7, 1e7).
        a = std::clamp(a, -limit, limit);
        b = std::clamp(b, -limit, limit);
    }
    return true;
}
// The single-value form borrows the pair check with a second value of 0, which always passes; the
// log line therefore shows that 0 as well.
bool usable(World& w, const char* what, double& a, double limit) {
    double b = 0;
    return usable(w, what, a, b, limit);
}
}  // namespace


Body::Body(World& world, Entity& owner, const BodyDef& def, double x, double y)
    : world_(world.physics()), game_(&world), def_(def) {
    // A start that is not finite falls back to the origin instead of failing, so the constructor
    // still ends with a body to work on.
    if (!usable(*game_, "start position", x, y, kMaxUnits)) x = y = 0;
    b2BodyDef bd;
    bd.type = def.type == BodyType::Static      ? b2_staticBody
              : def.type == BodyType::Kinematic ? b2_kinematicBody
                                                : b2_dynamicBody;
    bd.position.Set(static_cast<float>(toMetres(x)), static_cast<float>(toMetres(y)));
    bd.linearDamping = static_cast<float>(def.linearDamping);
    bd.angularDamping = static_cast<float>(def.angularDamping);
    bd.gravityScale = static_cast<float>(def.gravityScale);
    bd.fixedRotation = def.fixedRotation;
    bd.bullet = def.bullet;
    // The owner's id is stored as a number, not as an address, so whoever reads it back must look
    // the entity up and not cast it to a pointer.
    bd.userData.pointer = static_cast<uintptr_t>(owner.id);
    body_ = world_.CreateBody(&bd);

    b2FixtureDef fd;
    b2CircleShape circle;
    b2PolygonShape box;
    if (def.shape == Shape::Circle) {
        circle.m_radius = static_cast<float>(toMetres(def.radius));
        circle.m_p.Set(static_cast<float>(toMetres(def.offsetX)), static_cast<float>(toMetres(def.offsetY)));
        fd.shape = &circle;
    } else {
        // SetAsBox takes half extents: a box 40 units wide passes 20. The offset moves the shape's
        // centre away from the body's origin.
        box.SetAsBox(static_cast<float>(toMetres(def.width / 2)), static_cast<float>(toMetres(def.height / 2)),
                     b2Vec2(static_cast<float>(toMetres(def.offsetX)), static_cast<float>(toMetres(def.offsetY))),
                     0.0f);
        fd.shape = &box;
    }
    fd.density = static_cast<float>(def.density);
    fd.friction = static_cast<float>(def.friction);
    fd.restitution = static_cast<float>(def.restitution);
    fd.isSensor = def.sensor;
    // The fixture keeps the address of this field, so def_ must stay where it is for as long as
    // the fixture exists.
    fd.userData.pointer = reinterpret_cast<uintptr_t>(&def_.ghostMask);
    fd.filter.categoryBits = def.category;
    fd.filter.maskBits = def.mask;
    body_->CreateFixture(&fd);
    // A positive mass overrides the one Box2D worked out from density and area. If density gave 2
    // and def.mass is 6, the scale is 3 and the inertia triples too. GetMass still returns the old
    // mass until SetMassData runs, and the floor of 1e-6 avoids a division by zero.
    if (def.mass > 0 && def.type == BodyType::Dynamic) {
        b2MassData md;
        body_->GetMassData(&md);
        md.mass = static_cast<float>(def.mass);
        // keep the rotational inertia in proportion to the new mass
        float scale = md.mass / std::max(1e-6f, body_->GetMass());
        md.I *= scale;
        body_->SetMassData(&md);
    }
    // Previous equals current at birth, so a new body shows no movement from some other place.
    prevX_ = x;
    prevY_ = y;
}

// Destroying the body frees its fixture too, so the Box2D world must still be alive at this point.
Body::~Body() {
    if (body_) world_.DestroyBody(body_);
}

double Body::x() const { return toUnits(body_->GetPosition().x); }
double Body::y() const { return toUnits(body_->GetPosition().y); }

void Body::setPosition(double x, double y) {
    if (!usable(*game_, "position", x, y, kMaxUnits)) return;
    // The body jumps there with its angle and velocity kept. SetTransform does not wake a sleeping
    // body, so without the next call one moved into mid-air could hang there.
    body_->SetTransform(b2Vec2(static_cast<float>(toMetres(x)), static_cast<float>(toMetres(y))), body_->GetAngle());
    body_->SetAwake(true);
}

double Body::rotation() const { return radToDeg(body_->GetAngle()); }

void Body::setRotation(double deg) {
    if (!usable(*game_, "rotation", deg, 360.0 * 1e6)) return;
    // The angle is not wrapped to one turn, so 720 stays two full turns when read back. The turn
    // is about the body's origin, not its centre of mass.
    body_->SetTransform(body_->GetPosition(), static_cast<float>(degToRad(deg)));
    body_->SetAwake(true);
}

// Box2D holds metres per second; dividing by the frame rate gives the distance of one frame, so 6
// m/s at 60 frames per second is 0.1 m, returned in units.
double Body::speedX() const { return toUnitsPerFrame(body_->GetLinearVelocity().x, rate(*game_)); }
double Body::speedY() const { return toUnitsPerFrame(body_->GetLinearVelocity().y, rate(*game_)); }

void Body::setSpeed(double vx, double vy) {
    if (!usable(*game_, "speed", vx, vy, kMaxUnits)) return;
    body_->SetLinearVelocity(
        b2Vec2(static_cast<float>(toMetresPerSecond(vx, rate(*game_))), static_cast<float>(toMetresPerSecond(vy, rate(*game_)))));
    // Box2D wakes a body by itself only for a nonzero velocity; this call covers zero as well.
    body_->SetAwake(true);
}

double Body::angularSpeed() const { return radToDeg(body_->GetAngularVelocity()) / rate(*game_); }

void Body::setAngularSpeed(double degPerFrame) {
    if (!usable(*game_, "angular speed", degPerFrame, 360.0 * 1e6)) return;
    // The inverse of angularSpeed: 3 degrees per frame at 60 frames per second is 180 degrees, or
    // pi radians, per second.
    body_->SetAngularVelocity(static_cast<float>(degToRad(degPerFrame * rate(*game_))));
}

void Body::applyForce(double px, double py, double fx, double fy) {
    // A refused point ends the check early, so the force is then neither tested nor logged.
    if (!usable(*game_, "force point", px, py, kMaxUnits) || !usable(*game_, "force", fx, fy, kMaxForce)) return;
    // The point is in room coordinates; a force off the centre of mass also turns the body. It is
    // accumulated and acts during the next step.
    body_->ApplyForce(b2Vec2(static_cast<float>(fx), static_cast<float>(fy)),
                      b2Vec2(static_cast<float>(toMetres(px)), static_cast<float>(toMetres(py))), true);
}

void Body::applyLocalForce(double lx, double ly, double fx, double fy) {
    if (!usable(*game_, "force point", lx, ly, kMaxUnits) || !usable(*game_, "force", fx, fy, kMaxForce)) return;
    // The force is only rotated, while the point is rotated and also shifted by the body's
    // position. With the body at 90 degrees, a local force (10, 0) becomes (0, 10) in the world.
    b2Vec2 f = body_->GetWorldVector(b2Vec2(static_cast<float>(fx), static_cast<float>(fy)));
    b2Vec2 p = body_->GetWorldPoint(b2Vec2(static_cast<float>(toMetres(lx)), static_cast<float>(toMetres(ly))));
    body_->ApplyForce(f, p, true);
}

void Body::applyImpulse(double px, double py, double ix, double iy) {
    if (!usable(*game_, "impulse point", px, py, kMaxUnits) || !usable(*game_, "impulse", ix, iy, kMaxForce)) return;
    // Unlike a force, an impulse changes velocity at once: 6 newton-seconds through the centre of
    // a 2 kg body add 3 m/s.
    body_->ApplyLinearImpulse(b2Vec2(static_cast<float>(ix), static_cast<float>(iy)),
                              b2Vec2(static_cast<float>(toMetres(px)), static_cast<float>(toMetres(py))), true);
}

double Body::mass() const { return body_->GetMass(); }

// Copies the position as it stands now, so call it before the body moves; afterwards the earlier
// position is lost.
void Body::rememberPrevious() {
    prevX_ = x();
    prevY_ = y();
}

}  // namespace gv
