// run/barricade.cpp: the barricade's body, the breach rule and its grey band.
#include "run/barricade.hpp"
#include "engine/world.hpp"
#include "frame/sound.hpp"
#include "gameplay/collision.hpp"
#include "run/life.hpp"

namespace gv {

GV_REGISTER_KIND(objBarricata);
GV_PLACE(roomArcade, objBarricata, 0, 1040, 2);

namespace {
constexpr double kDepth = 500;  // behind the zombies, the slingshot and the cats
constexpr Color kBandColour = 0x808080;
constexpr int kBreachAPriority = 1, kBreachBPriority = 2;
}  // namespace

void objBarricata::onCreate() {
    sprite = "sprBarricata";
    imageSpeed = 0;
    depth = kDepth;
    BodyDef def;
    def.type = BodyType::Static;
    def.shape = Shape::Box;
    def.width = kBandWidth;
    def.height = kBandHeight;
    def.offsetX = kBandWidth / 2;
    def.offsetY = kBandHeight / 2;
    def.sensor = true;  // zombies are met, never pushed back
    def.category = collide::kBarricade;
    def.mask = collide::kBarricadeMask;
    makeBody(def);
}

void objBarricata::onContact(Entity& other) {
    if (!isZombie(other)) return;
    if (objLife* lives = livesDisplay()) {
        lives->life -= 1;
        if (lives->life >= 0 && audioOn()) {
            playPositioned("sndBreachA", other.x, other.y, false, kBreachAPriority);
            playPositioned("sndBreachB", other.x, other.y, false, kBreachBPriority);
        }
    }
    world().destroy(other);
}

void objBarricata::onDraw(Canvas& canvas) {
    canvas.rect(0, y, kBandWidth, y + kBandHeight, kBandColour);
    canvas.sprite(sprite, 0, x, y);
}

}  // namespace gv
