// run/life.cpp: lives display creation (clears the zombies), the slide-in, the cap, the game
// over, and the drawing of the lives left.
#include "run/life.hpp"
#include "engine/rate.hpp"
#include "engine/world.hpp"
#include "frame/sound.hpp"
#include "gameplay/catapult.hpp"
#include "gameplay/crate.hpp"
#include "gameplay/hooks.hpp"
#include "gameplay/score.hpp"
#include "gameplay/spawner.hpp"
#include "gameplay/zombie.hpp"
#include "run/gameover.hpp"
#include "run/pause.hpp"
#include <algorithm>
#include <vector>

namespace gv {

GV_REGISTER_KIND(objLife);

namespace {
constexpr int kPuff = 5;  // particles of every removal puff
constexpr double kDepth = -900;      // over the playfield, under the game-over panel
constexpr double kPanelX = 320, kPanelY = -600;
}  // namespace

objLife* livesDisplay() { return world().first<objLife>(); }

namespace {
/// A crate broken in view adds a life to the run's lives display, when a run is under way.
const bool cratesGiveLives = [] {
    gameplayHooks().addLife = [] {
        if (objLife* lives = livesDisplay()) lives->life += 1;
    };
    return true;
}();
}  // namespace

bool isZombie(const Entity& e) { return e.is<objZombie>(); }

namespace {
/// Handles of every live entity that passes the test, taken before any removal: a removal
/// handler may create entities and so change the world's list.
template <class Test> std::vector<Ref> liveRefs(Test&& test) {
    std::vector<Ref> refs;
    for (const auto& e : world().entities())
        if (!e->dead() && test(*e)) refs.push_back(e->ref());
    return refs;
}

void smokeAndRemove(const std::vector<Ref>& refs, int smoke) {
    World& w = world();
    for (Ref r : refs) {
        Entity* e = w.get(r);
        if (!e) continue;
        if (smoke > 0) burst(kSmokePuff, e->x, e->y, smoke);
        w.destroy(*e);
    }
}
}  // namespace

void removeEveryOfKind(const std::string& kind, int smoke) {
    smokeAndRemove(liveRefs([&](const Entity& e) { return e.isKind(kind); }), smoke);
}

void removeEveryZombie(int smoke) { smokeAndRemove(liveRefs(isZombie), smoke); }

void setSlingshot(int gameover, int pullback) {
    world().each<objCatapult>([&](objCatapult& c) {
        c.gameover = gameover;
        if (pullback >= 0) c.pullback = pullback;
    });
}

void objLife::onCreate() {
    sprite = "sprLife";
    imageSpeed = 0;
    depth = kDepth;
    life = 0;
    y = world().view().y;
    removeEveryZombie(kPuff);
}

void objLife::onStep() {
    if (life > kMaxLives) life = kMaxLives;
    if (life < 0) {
        gameOver();
    } else if (x > kRestX) {
        x -= perFrame(kSlideSpeed);
    }
}

void objLife::gameOver() {
    World& w = world();
    removeEvery<spawner_zombie>();
    setSlingshot(1, 0);
    w.create<objGameOver>(kPanelX, kPanelY);
    burst(kSmokePuff, x, y, kPuff);
    removeEveryZombie(kPuff);
    removeEvery<objScore>(kPuff);
    removeEvery<objPause>(kPuff);
    removeEvery<objCassa>(kPuff);
    w.destroy(*this);
}

void objLife::onDraw(Canvas& canvas) {
    if (life < 0) return;
    canvas.sprite("sprLife", std::min(life, kMaxLives), x, y);
}

}  // namespace gv
