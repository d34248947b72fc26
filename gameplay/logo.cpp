// gameplay/logo.cpp: the title logo's sinking, rocking, contact rule and drawing with its hint.
#include "gameplay/logo.hpp"
#include "engine/rate.hpp"
#include "engine/world.hpp"
#include "frame/sound.hpp"
#include "gameplay/cat.hpp"
#include "gameplay/collision.hpp"
#include "gameplay/hooks.hpp"
#include <algorithm>

namespace gv {

GV_REGISTER_KIND(objZombieLogo);
// Starts above the view and sinks in; created after the controller has fitted the view.
GV_PLACE(roomArcade, objZombieLogo, 320, -300, 5);

namespace {
constexpr int kRereadTimer = 0;
constexpr double kDepth = 200;
constexpr double kBodyWidth = 460, kBodyHeight = 240;  // the board, without its soft edge
// Longer than a string keeps in place: made once, not at each of its five calls a frame.
const std::string kHint = "Hit the logo to Start";
constexpr const char* kHintFont = "fnt_TitleHint";
constexpr double kOutline = 3;  // units each black copy is shifted
constexpr Color kHintRed = 0xFF0000, kHintWhite = 0xFFFFFF;  // top edge, bottom edge
}  // namespace

void objZombieLogo::onCreate() {
    World& w = world();
    sprite = "sprZombieLogo";
    imageSpeed = 0;
    depth = kDepth;
    yref = w.view().y + kRestBelowViewTop;
    go = 0;
    calpha = 0;
    rotx = 0;
    rota = 1;
    timers[kRereadTimer] = framesFor(kRereadSeconds);
    BodyDef def;
    def.type = BodyType::Kinematic;  // placed by hand every frame; cats bounce off it
    def.shape = Shape::Box;
    def.width = kBodyWidth;
    def.height = kBodyHeight;
    def.category = collide::kLogo;
    def.mask = collide::kLogoMask;
    makeBody(def);
}

void objZombieLogo::onTimer(int timer) {
    if (timer == kRereadTimer) yref = world().view().y + kRestBelowViewTop;
}

void objZombieLogo::onStep() {
    if (go == 0) {
        if (y < yref) {
            y += perFrame(kSpeed);
        } else {
            calpha += perFrame(kFadeRate);
        }
    } else if (y > kGoneY) {
        y -= perFrame(kSpeed);
    } else {
        world().destroy(*this);
        return;
    }
    body()->setPosition(body()->x(), y);
    if (rota == 1) {
        rotx += perFrame(kRockRate);
        if (rotx > kRockLimit) rota = 0;
    }
    if (rota == 0) {
        rotx -= perFrame(kRockRate);
        if (rotx < -kRockLimit) rota = 1;
    }
    body()->setRotation(rotx);
    angle = -rotx;
}

void objZombieLogo::onContact(Entity& other) {
    if (!other.is<objCat>()) return;
    if (go == 0) {
        go = 1;
        if (gameplayHooks().startRun) gameplayHooks().startRun();
    }
    burst(kSmokePuff, other.x, other.y, kHitParticles);
    burst(kWoodShard, other.x, other.y, kHitParticles);
    if (audioOn()) SoundPlay("sndStoneHit");
    if (audioOn()) SoundPlay("sndLogoHit");
}

void objZombieLogo::onDraw(Canvas& canvas) {
    const double a = std::min(calpha, 1.0);
    canvas.setFont(kHintFont);
    canvas.setAlign(HAlign::Center, VAlign::Top);
    canvas.text(x + kOutline, kHintTop, kHint, kBlack, a);
    canvas.text(x - kOutline, kHintTop, kHint, kBlack, a);
    canvas.text(x, kHintTop + kOutline, kHint, kBlack, a);
    canvas.text(x, kHintTop - kOutline, kHint, kBlack, a);
    canvas.text4(x, kHintTop, kHint, kHintRed, kHintRed, kHintWhite, kHintWhite, a);
    canvas.sprite(sprite, 0, x, y, 1, 1, -rotx);
}

}  // namespace gv
