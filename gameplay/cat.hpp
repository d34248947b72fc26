// gameplay/cat.hpp: the cat projectile: pinned to the pouch, armed, launched, pulled down by a
// growing force of its own, trailing dots. Events: create, step, timer 0 (hand-back), contact, draw, destroy.
#pragma once
#include "engine/entity.hpp"

namespace gv {

class objCat : public Entity {
    GV_KIND(objCat, Entity)
public:
    int inPult = 0;            ///< 1 = sits in the pouch and is placed there every frame
    int hit = 0;               ///< 1 = armed (the pull was let go); zombies and crates react only then
    int inOrbit = 0;           ///< 1 = in flight (set on the first moving frame while armed); never cleared
    double grav = 1;           ///< size of the cat's own pull toward y = 2000; +0.15 per frame in flight
    int killTimer = -1;        ///< stillness countdown, frames; -1 = not counting
    int trackDotTimer = 2;     ///< frames of movement until the next trail dot
    int spawn = 0;             ///< 1 = the hand-back timer was started
    int hitc = 99;             ///< parachute colour of the last kind-1 zombie scored on; 99 = none
    int combo = 1;             ///< combo count of this flight

    /// Timer slot of the 0.3-second hand-back timer.
    static constexpr int kHandBackTimer = 0;

    void onCreate() override;
    void onStep() override;
    void onTimer(int i) override;
    /// With a zombie, while in flight: the combo for its kind, the score and the combo pop-up,
    /// each frame of contact.
    void onContact(Entity& other) override;
    void onDraw(Canvas& canvas) override;
    void onDestroy() override;
    void fields(FieldVisitor& v) override;

    /// Draws the cat as it looks: frame 3 of sprCat, turned by its body rotation. The catapult
    /// draws cats not yet in flight with it; a cat in flight draws itself.
    void drawCat(Canvas& canvas);
    /// Whether the cat lies wholly outside the room's area.
    bool outsideRoom();
};

}  // namespace gv
