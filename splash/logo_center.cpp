// splash/logo_center.cpp: the logo mark: music from the save file, the flight, the jingle, Back.
#include "splash/logo_center.hpp"
#include "engine/assets.hpp"
#include "engine/rate.hpp"
#include "engine/world.hpp"
#include "frame/globals.hpp"
#include "frame/sound.hpp"
#include "save/savefile.hpp"

namespace gv {

GV_REGISTER_KIND(logo_center);

namespace {
constexpr int kJinglePriority = 10;
}  // namespace

void logo_center::onCreate() {
    sprite = "sprLogoCenter";
    Globals& g = global();
    g.music = 1;
    // Only the music setting is taken here; the arcade room loads the rest.
    if (std::optional<int> m = savedMusic()) g.music = *m;
    moveTo(x, y - kLogoRise);
    BodyDef def;
    def.type = BodyType::Kinematic;
    def.sensor = true;
    def.radius = kLogoTouchRadius;
    makeBody(def);
    if (const Path* p = assets().path("path_logo")) pathStart(*p, kLogoStartSpeed);
    else world().log("no path path_logo: the logo mark stays where it is");
    if (g.music == 1) playPlain("snd_logo", kJinglePriority);
}

void logo_center::onStep() {
    if (pathSpeed < kLogoTopSpeed) pathSpeed += timesR(kLogoSpeedUpPerR);
}

void logo_center::onKey(int key) {
    if (key == vk::back) world().endGame();
}

}  // namespace gv
