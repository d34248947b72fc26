// gameplay/cat.cpp: the cat's frame rule (pinned, pulled, trailing, stillness), its hand-back
// timer, its removal and its contact rule with a zombie (the combo per zombie kind, the score
// and the combo pop-up, only while the cat is in flight).
#include "gameplay/cat.hpp"
#include "engine/rate.hpp"
#include "engine/assets.hpp"
#include "engine/world.hpp"
#include "frame/sound.hpp"
#include "gameplay/catapult.hpp"
#include "gameplay/collision.hpp"
#include "gameplay/physics_feel.hpp"
#include "gameplay/plus.hpp"
#include "gameplay/score.hpp"
#include "gameplay/trackdot.hpp"
#include "gameplay/zombie.hpp"
#include <cmath>

namespace gv {

GV_REGISTER_KIND(objCat);

namespace {
constexpr double kGravGrowth = 0.15;    // per frame in flight
constexpr double kPullLine = 2000;      // the cat is pulled toward this horizontal line, y units
constexpr double kHandBackSeconds = 0.3;
constexpr double kSlowSpeed = 1;        // units per frame; at most this counts as still
constexpr int kStillFrames = 10;        // countdown start; the cat goes on the 11th slow frame
constexpr int kDotEvery = 1;            // after the first dot, one per frame of movement
constexpr int kCatFrame = 3;
constexpr double kDepth = -20;          // in front of the catapult and zombies
constexpr int kKind2Combo = 2;          // a kind-2 zombie raises the combo by this
constexpr int kKind3Combo = 1;
constexpr int kSameColourCombo = 1;     // a kind-1 zombie of the last kind-1 colour

/// The room's catapult, also while it is deactivated (a paused room still hands the pouch back).
objCatapult* catapult() {
    if (objCatapult* c = world().first<objCatapult>()) return c;
    for (const auto& e : world().entities())
        if (auto* c = dynamic_cast<objCatapult*>(e.get()); c && !c->dead()) return c;
    return nullptr;
}
}  // namespace

void objCat::fields(FieldVisitor& v) {
    Super::fields(v);
    v("inPult", inPult);
    v("hit", hit);
    v("inOrbit", inOrbit);
    v("grav", grav);
    v("killTimer", killTimer);
    v("trackDotTimer", trackDotTimer);
    v("spawn", spawn);
    v("hitc", hitc);
    v("combo", combo);
}

void objCat::onCreate() {
    sprite = "sprCat";
    imageIndex = kCatFrame;
    imageSpeed = 0;
    depth = kDepth;
    BodyDef def;
    def.type = BodyType::Dynamic;
    def.shape = Shape::Circle;
    def.radius = feel::kCatRadius;
    def.mass = feel::kCatMass;
    def.friction = feel::kCatFriction;
    def.restitution = feel::kCatRestitution;
    def.gravityScale = 0;  // the cat's only pull is its own
    def.bullet = true;     // fast enough to pass through a zombie in one step otherwise
    def.category = collide::kCat;
    def.mask = collide::kCatMask;
    makeBody(def);
}

void objCat::onStep() {
    Body* b = body();
    if (inPult == 1) {
        if (objCatapult* c = catapult()) {
            moveTo(c->slingX, c->slingY);
            if (b) b->setRotation(c->aimDir);
        }
        // only placed: a bump in the pouch must not count as the launch
        if (b) b->setSpeed(0, 0);
    }
    if (inOrbit == 1) {
        grav += kGravGrowth;
        if (b && y != kPullLine) {
            const double f = frameForce(feel::pullNewtons(grav));
            b->applyForce(x, y, 0, y < kPullLine ? f : -f);
        }
    }
    const double speed = b ? std::hypot(b->speedX(), b->speedY()) : 0;
    if (hit == 1 && speed > 0) {
        inOrbit = 1;
        if (spawn == 0) {
            timers[kHandBackTimer] = framesFor(kHandBackSeconds);
            spawn = 1;
        }
        trackDotTimer -= 1;
        if (trackDotTimer == 0) {
            world().create<objTrackDot>(x, y);
            trackDotTimer = kDotEvery;
        }
    }
    if (inPult == 0) {
        if (speed <= kSlowSpeed) {
            if (killTimer < 0) killTimer = kStillFrames;
        } else {
            killTimer = -1;
        }
    }
    if (killTimer > 0) {
        killTimer -= 1;
    } else if (killTimer == 0) {
        world().destroy(*this);
        return;
    }
    if (outsideRoom()) world().destroy(*this);
}

void objCat::onTimer(int i) {
    if (i != kHandBackTimer) return;
    if (objCatapult* c = catapult(); c && c->free == 1) c->loaded = 0;
}

void objCat::onContact(Entity& other) {
    // The zombie's own rule may have knocked it out already this frame: a removed entity stays
    // readable until the frame's contacts are done, so the hit scores the same either way.
    auto* zombie = dynamic_cast<objZombie*>(&other);
    if (!zombie || inOrbit != 1) return;
    auto* kind1 = dynamic_cast<objZombie1*>(zombie);
    if (kind1) {
        if (hitc == kind1->p) combo += kSameColourCombo;
    } else if (dynamic_cast<objZombie2*>(zombie)) {
        combo += kKind2Combo;
    } else if (dynamic_cast<objZombie3*>(zombie)) {
        combo += kKind3Combo;
    } else {
        return;
    }
    addScore(combo, x, y);
    auto& plus = world().create<objPlus>(zombie->x, zombie->y);
    plus.frame = combo - 1;
    if (kind1) hitc = kind1->p;
}

void objCat::onDestroy() {
    if (objCatapult* c = catapult(); c && c->free == 1) c->loaded = 0;
    if (audioOn()) SoundPlay("sndCatGone");
}

bool objCat::outsideRoom() {
    // The farthest the drawn cat reaches from its origin, whatever its turn.
    double reach = feel::kCatRadius;
    if (const SpriteInfo* s = spriteInfo(sprite)) {
        const double w = std::max(s->originX, s->width - s->originX);
        const double h = std::max(s->originY, s->height - s->originY);
        reach = std::max(reach, std::hypot(w, h));
    }
    const RoomDef& room = world().room();
    return x + reach < 0 || x - reach > room.width || y + reach < 0 || y - reach > room.height;
}

void objCat::drawCat(Canvas& canvas) {
    const double rotation = body() ? body()->rotation() : 0;
    canvas.sprite(sprite, kCatFrame, x, y, 1, 1, -rotation, kWhite, 1);
}

void objCat::onDraw(Canvas& canvas) {
    if (inOrbit == 1) drawCat(canvas);
}

}  // namespace gv
