// gameplay/catapult.cpp: the slingshot's frame rule (hold, grab, release, stick, aim, spring-back
// and launch, reload) and its drawing.
#include "gameplay/catapult.hpp"
#include "engine/rate.hpp"
#include "engine/assets.hpp"
#include "engine/units.hpp"
#include "engine/world.hpp"
#include "frame/sound.hpp"
#include "gameplay/cat.hpp"
#include "gameplay/physics_feel.hpp"
#include "gameplay/trackdot.hpp"
#include <algorithm>
#include <cmath>

namespace gv {

GV_REGISTER_KIND(objCatapult);
// The pivot stands at y 890, so the pouch's full pull straight down (180) ends at 1070, inside
// the view of every display shape the screen fit makes.
GV_PLACE(roomArcade, objCatapult, 320, 950, 20);

namespace {
constexpr double kPivotAbove = 60;       // pivot above the catapult, units
constexpr double kReloadAbove = 64;      // where a new cat is made, above the catapult, units
constexpr double kGrabRadius = 150;      // a press this close to the pivot grabs the pouch, units
constexpr double kMaxPull = 180;         // the pouch stays this close to the pivot, units
constexpr double kStickDeadZone = 0.3;   // stick axes within this are at rest
constexpr double kStickShotPull = 50;    // a stick let go with the pouch farther than this shoots, units
constexpr double kStickReach = 200;      // pouch travel per unit of stick deflection, units
constexpr double kSpringStep = 20;       // spring-back per frame, units
constexpr double kLaunchDistance = 1;    // the pouch launches once it is this close to the pivot, units
constexpr double kLaunchForcePerPull = 3;
constexpr int kStickSlot = 1;            // the slot the platform reports as the left stick
constexpr double kDepth = -10;           // in front of zombies, behind cats in flight
// Band anchors relative to the catapult, and band ends relative to the pouch (units).
constexpr double kRightAnchorX = 25, kLeftAnchorX = -27, kAnchorY = -50, kBandEndX = 10;
constexpr double kBandOuterWidth = 7, kBandInnerWidth = 4;
constexpr Color kBandInner = 0xFFFF00;
constexpr double kPouchDrawBelow = 5;
constexpr double kUpright = 90;

double finiteOr(double v, double fallback) { return std::isfinite(v) ? v : fallback; }
}  // namespace

double aimDirection(double dx, double dy) {
    if (dx == 0 && dy == 0) return 0;
    double d = radToDeg(std::atan2(-dy, -dx));
    if (d < 0) d += 360;
    if (d >= 360) d -= 360;
    return d;
}

void objCatapult::fields(FieldVisitor& v) {
    Super::fields(v);
    v("gameover", gameover);
    v("slingXpivot", slingXpivot);
    v("slingYpivot", slingYpivot);
    v("slingX", slingX);
    v("slingY", slingY);
    v("aimDir", aimDir);
    v("pullforce", pullforce);
    v("pullback", pullback);
    v("pullbackpad", pullbackpad);
    v("letgo", letgo);
    v("loaded", loaded);
    v("free", free);
    v("loadedCat", loadedCat);
    v("xstart", xstart);
    v("ystart", ystart);
    v("gpc", gpc);
}

void objCatapult::onCreate() {
    sprite = "sprFionda";
    imageSpeed = 0;
    depth = kDepth;
    slingXpivot = x;
    slingYpivot = y - kPivotAbove;
    slingX = slingXpivot;
    slingY = slingYpivot;
}

objCat* objCatapult::cat() { return world().get<objCat>(loadedCat); }

void objCatapult::onStep() {
    if (gameover == 1) {
        slingXpivot = x;
        slingYpivot = y - kPivotAbove;
        slingX = slingXpivot;
        slingY = slingYpivot;
    }
    if (gameover == 0) {
        pointerGrab();
        pointerRelease();
        stickPull();
    }
    if (loaded == 1) {
        if (free == 0) {
            if (pullback == 1) pointerAim();
            if (pullbackpad == 1) stickAim();
        }
        if (letgo == 1) springBack();
    }
    if (loaded == 0) reload();
}

void objCatapult::pointerGrab() {
    const InputState& in = world().input();
    if (!in.held) return;
    if (!(pointDistance(in.pointerX, in.pointerY, slingXpivot, slingYpivot) < kGrabRadius)) return;
    if (pullback == 0) {
        if (audioOn()) SoundPlay("sndStretch");
        xstart = in.pointerX - slingXpivot;
        ystart = in.pointerY - slingYpivot;
    }
    pullback = 1;
}

void objCatapult::pointerRelease() {
    if (!(world().input().released && pullback == 1)) return;
    pullforce = pointDistance(slingX, slingY, slingXpivot, slingYpivot);
    pullback = 0;
    letgo = 1;
    stopCue("sndStretch");
    if (objCat* c = cat()) c->hit = 1;
}

namespace {
/// The left stick of `slot`, with anything that is not a number taken as rest.
void readStick(int slot, double& h, double& v) {
    const InputState& in = world().input();
    h = slot == kStickSlot ? finiteOr(in.stickH, 0) : 0;
    v = slot == kStickSlot ? finiteOr(in.stickV, 0) : 0;
}
}  // namespace

void objCatapult::stickPull() {
    double h, v;
    readStick(gpc, h, v);
    if (std::abs(h) > kStickDeadZone || std::abs(v) > kStickDeadZone) {
        if (pullbackpad == 0) {
            pullbackpad = 1;
            if (objCat* c = cat()) c->hit = 0;
            letgo = 0;
            if (audioOn()) SoundPlay("sndStretch");
        }
    } else if (pullbackpad == 1) {
        pullforce = pointDistance(slingX, slingY, slingXpivot, slingYpivot);
        if (pullforce > kStickShotPull) {
            pullbackpad = 0;
            letgo = 1;
            stopCue("sndStretch");
            if (objCat* c = cat()) c->hit = 1;
        }
    }
}

void objCatapult::pointerAim() {
    const InputState& in = world().input();
    const double tx = in.pointerX - xstart, ty = in.pointerY - ystart;
    if (!std::isfinite(tx) || !std::isfinite(ty)) return;  // no pointer to follow this frame
    const double dx = tx - slingXpivot, dy = ty - slingYpivot;
    aimDir = aimDirection(dx, dy);
    const double len = std::hypot(dx, dy);
    if (len == 0) {
        slingX = slingXpivot;
        slingY = slingYpivot;
        return;
    }
    const double reach = std::min(len, kMaxPull);
    slingX = slingXpivot + dx / len * reach;
    slingY = slingYpivot + dy / len * reach;
}

void objCatapult::stickAim() {
    double h, v;
    readStick(gpc, h, v);
    const double r = std::hypot(h, v);
    if (r == 0) {
        slingX = slingXpivot;
        slingY = slingYpivot;
    } else {
        const double reachX = std::min(kStickReach * std::abs(h), kMaxPull);
        const double reachY = std::min(kStickReach * std::abs(v), kMaxPull);
        slingX = slingXpivot + reachX * h / r;
        slingY = slingYpivot + reachY * v / r;
    }
    aimDir = aimDirection(slingX - slingXpivot, slingY - slingYpivot);
}

void objCatapult::springBack() {
    const double dx = slingXpivot - slingX, dy = slingYpivot - slingY;
    const double d = std::hypot(dx, dy);
    const double step = std::min(kSpringStep, d);
    if (step >= d) {
        slingX = slingXpivot;
        slingY = slingYpivot;
    } else {
        slingX += dx / d * step;
        slingY += dy / d * step;
    }
    objCat* c = cat();
    if (d < kLaunchDistance && c && c->inPult == 1) launch(*c);
}

void objCatapult::launch(objCat& c) {
    if (audioOn()) SoundPlay("sndLaunch");
    letgo = 0;
    if (c.body()) c.body()->setRotation(aimDir);
    free = 1;
    world().each<objTrackDot>([this](objTrackDot& dot) { world().destroy(dot); });
    if (Body* b = c.body()) b->applyLocalForce(0, 0, stepForce(feel::launchImpulse(kLaunchForcePerPull * pullforce)), 0);
    c.inPult = 0;
}

namespace {
/// Whether a cat's body circle overlaps the rectangle [l, r] x [t, b].
bool touchesBox(objCat& c, double l, double t, double r, double b) {
    const double radius = c.body() ? c.body()->def().radius : feel::kCatRadius;
    const double nx = std::clamp(c.x, l, r), ny = std::clamp(c.y, t, b);
    return std::hypot(c.x - nx, c.y - ny) < radius;
}
}  // namespace

void objCatapult::reload() {
    // The catapult's outline is its sprite's box, here placed over the reload spot.
    const double spotY = y - kReloadAbove;
    double l = x, t = spotY, r = x, b = spotY;
    if (const SpriteInfo* s = assets().sprite(sprite)) {
        l = x - s->originX;
        t = spotY - s->originY;
        r = l + s->width;
        b = t + s->height;
    }
    bool blocked = false;
    world().each<objCat>([&](objCat& c) { blocked = blocked || touchesBox(c, l, t, r, b); });
    if (blocked) return;
    objCat& c = world().create<objCat>(x, spotY);
    c.inPult = 1;
    loaded = 1;
    free = 0;
    letgo = 0;
    loadedCat = c.ref();
}

void objCatapult::onDraw(Canvas& canvas) {
    canvas.sprite("sprFionda", 0, x, y, 1, 1, 0, kWhite, 1);
    world().each<objCat>([&](objCat& c) {
        if (c.inOrbit == 0) c.drawCat(canvas);
    });
    canvas.line(x + kRightAnchorX, y + kAnchorY, slingX + kBandEndX, slingY, kBandOuterWidth, kBlack);
    canvas.line(x + kRightAnchorX, y + kAnchorY, slingX + kBandEndX, slingY, kBandInnerWidth, kBandInner);
    canvas.line(x + kLeftAnchorX, y + kAnchorY, slingX - kBandEndX, slingY, kBandOuterWidth, kBlack);
    canvas.line(x + kLeftAnchorX, y + kAnchorY, slingX - kBandEndX, slingY, kBandInnerWidth, kBandInner);
    double rot = kUpright;
    if (slingX != slingXpivot && slingY != slingYpivot) rot = pointDirection(slingX, slingY, slingXpivot, slingYpivot);
    canvas.sprite("sprFiondaL", 0, slingX, slingY + kPouchDrawBelow, 1, 1, rot - kUpright, kWhite, 1);
}

}  // namespace gv
