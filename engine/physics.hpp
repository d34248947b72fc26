// engine/physics.hpp: an entity's rigid body in the one physics world.
// Positions in playfield units, speeds in units per frame, rotation in degrees
// clockwise, forces in newtons with kPixelsPerMetre turning units into metres.
// A body is never given a value that is not finite (it is ignored, with a
// debug line) nor one far beyond the playfield (it is clamped).
#pragma once
#include <cstdint>
#include <memory>
#include <string>

class b2Body;
class b2World;

namespace gv {

class Entity;
class World;

enum class BodyType { Static, Kinematic, Dynamic };
enum class Shape { Circle, Box };

/// How a body is made. Filled by the kind in its creation.
struct BodyDef {
    BodyType type = BodyType::Dynamic;
    Shape shape = Shape::Circle;
    double radius = 16;               ///< circle, units
    double width = 32, height = 32;   ///< box, units, centred on the origin
    double offsetX = 0, offsetY = 0;  ///< shape centre from the entity's origin, units
    double density = 1;               ///< kg per square metre
    double mass = 0;                  ///< when > 0, the body's mass in kg, whatever the density
    double friction = 0.2;
    double restitution = 0.1;
    double linearDamping = 0;
    double angularDamping = 0;
    double gravityScale = 1;
    bool fixedRotation = false;
    bool sensor = false;              ///< seen by contacts, never pushes
    bool bullet = false;
    std::uint16_t category = 1;       ///< this body's category bit
    std::uint16_t mask = 0xFFFF;      ///< categories this body meets
    std::uint16_t ghostMask = 0;      ///< categories met but passed through (contact seen, no bounce)
};

/// A body owned by its entity. Created with Entity::makeBody.
class Body {
public:
    /// A body in `world`'s physics, at (x, y) units: its speeds are read at that world's frame
    /// rate, and what it refuses or clamps is said on that world's console.
    Body(World& world, Entity& owner, const BodyDef& def, double x, double y);
    ~Body();
    Body(const Body&) = delete;
    Body& operator=(const Body&) = delete;

    double x() const;
    double y() const;
    /// Position one physics update earlier.
    double xPrevious() const { return prevX_; }
    double yPrevious() const { return prevY_; }
    /// Moves the body (and wakes it).
    void setPosition(double x, double y);
    /// Degrees clockwise.
    double rotation() const;
    void setRotation(double deg);
    /// Units per frame at the world's frame rate.
    double speedX() const;
    double speedY() const;
    void setSpeed(double vx, double vy);
    /// Degrees clockwise per frame.
    double angularSpeed() const;
    void setAngularSpeed(double degPerFrame);
    /// A force (newtons) at a world point (units), integrated by the next update.
    void applyForce(double px, double py, double fx, double fy);
    /// A force in the body's own frame, at a point of its own frame.
    void applyLocalForce(double lx, double ly, double fx, double fy);
    /// An impulse (newton-seconds) at a world point (units).
    void applyImpulse(double px, double py, double ix, double iy);
    double mass() const;
    const BodyDef& def() const { return def_; }
    b2Body* raw() { return body_; }

    void rememberPrevious();  ///< called by the world before each update

private:
    b2World& world_;
    World* game_;
    b2Body* body_ = nullptr;
    BodyDef def_;
    double prevX_ = 0, prevY_ = 0;
};

}  // namespace gv
