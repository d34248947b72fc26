// gameplay/catapult.hpp: the slingshot at the bottom of the arcade room: loads a cat, takes pulls
// by pointer or left stick, springs back and launches. Events: create, step, draw.
#pragma once
#include "engine/entity.hpp"

namespace gv {

class objCat;

class objCatapult : public Entity {
    GV_KIND(objCatapult, Entity)
public:
    int gameover = 0;          ///< 1 = shooting off: pouch held on the pivot, no pull starts or ends
    double slingXpivot = 0;    ///< pivot x, units (the catapult's x)
    double slingYpivot = 0;    ///< pivot y, units (60 above the catapult)
    double slingX = 0;         ///< pouch x, units
    double slingY = 0;         ///< pouch y, units
    double aimDir = 0;         ///< launch direction, degrees clockwise (the cat's body rotation)
    double pullforce = 0;      ///< pouch distance from the pivot when the pull was let go, units
    int pullback = 0;          ///< 1 = a pointer pull is under way
    int pullbackpad = 0;       ///< 1 = a stick pull is under way
    int letgo = 0;             ///< 1 = the pouch is springing back
    int loaded = 0;            ///< 1 = a cat was loaded and has not handed the pouch back
    int free = 1;              ///< 1 = no cat in the pouch (the last one was launched)
    Ref loadedCat;             ///< the cat most recently loaded
    double xstart = 0;         ///< grab offset x: pointer minus pivot when the pointer pull began, units
    double ystart = 0;         ///< grab offset y, units
    int gpc = 1;               ///< gamepad slot read for the stick (slots from 0)

    void onCreate() override;
    void onStep() override;
    void onDraw(Canvas& canvas) override;
    void fields(FieldVisitor& v) override;

    /// The loaded cat if it still exists, else nullptr.
    objCat* cat();

private:
    void pointerGrab();
    void pointerRelease();
    void stickPull();
    void pointerAim();
    void stickAim();
    void springBack();
    void launch(objCat& c);
    void reload();
};

/// Aim direction (degrees clockwise, [0, 360)) for a pull vector (dx, dy) with y downward:
/// the body rotation that turns a body's x axis straight away from the pull; 0 for the zero vector.
double aimDirection(double dx, double dy);

}  // namespace gv
