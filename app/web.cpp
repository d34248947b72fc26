// app/web.cpp: the game in a browser page. The page owns the loop: each animation frame the
// browser calls back, the game runs as many frames as its clock owes at R (app/frame_clock.hpp),
// never one a callback; main() returns once the loop is set up and the page keeps the module
// alive. The files live in the page's IndexedDB (mounted at /data by the page script), and the
// service is the one that served the page, at its own origin.
//
// The page's query string: ?seed=N starts from that seed; ?bench=N plays N frames of the heavy
// run (level 13, 40 zombies in the air, particle bursts every frame) and gives their times in
// gravanta.state().bench.
#include "app/frame_clock.hpp"
#include "app/run.hpp"
#include "engine/assets.hpp"
#include "engine/kvfile.hpp"
#include "engine/world.hpp"
#include "frame/globals.hpp"
#include "frame/settings.hpp"
#include "frame/sound.hpp"
#include "gameplay/spawner.hpp"
#include "gameplay/zombie.hpp"
#include "platform/sdl/console.hpp"
#include "platform/web/page.hpp"
#include "platform/web/web_platform.hpp"
#include "run/life.hpp"
#include "run/startgame.hpp"
#include <emscripten.h>
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace gv::app {

namespace {

/// Where the page script mounts the IndexedDB-backed folder.
constexpr const char* kPageDataDir = "/data";
/// Frames of the heavy run that settle it in before its times count, as the desktop's bench.
constexpr int kBenchSettle = 60;
constexpr int kBenchZombies = 40;

struct PageGame {
    std::unique_ptr<web::WebPlatform> platform;
    std::unique_ptr<World> world;
    std::unique_ptr<FrameClock> clock;
    long frames = 0;
    double firstFrameMs = -1;  ///< page clock when the first frame was shown
    std::vector<double> frameMs;  ///< each frame's own time, the last kKeep
    bool ended = false;
    int benchFrames = 0;  ///< the heavy run's length, 0 when the page plays the game
    std::vector<double> benchMs;
    /// The time between the browser's callbacks during the heavy run: the game's frames and the
    /// browser's drawing of them together (the drawing happens after a callback, not in it).
    std::vector<double> benchCallbackMs;
    double lastCallbackMs = -1;
    static constexpr std::size_t kKeep = 600;
};
PageGame* gGame = nullptr;

/// The endpoint's path at the page's own origin: the page may reach nothing else.
std::string endpointAtOrigin(const std::string& endpoint) {
    const auto scheme = endpoint.find("://");
    const auto path = endpoint.find('/', scheme == std::string::npos ? 0 : scheme + 3);
    return web::page::origin() + (path == std::string::npos ? "/" : endpoint.substr(path));
}

/// One step of the heavy run: level 13 held, the lives topped up, the zombies kept at 40.
void heavyRunStep(World& world) {
    Globals& g = global();
    g.score = 6e7;  // past the last threshold: level 13
    g.level = levelForScore(g.score);
    if (auto* life = world.first<objLife>()) life->life = 5;
    for (int n = world.count<objZombie>(); n < kBenchZombies; ++n) {
        const double x = world.random().real(40, 600), y = world.random().real(-200, 700);
        switch (n % 3) {
            case 0: world.create<objZombie1>(x, y); break;
            case 1: world.create<objZombie2>(x, y); break;
            default: world.create<objZombie3>(x, y); break;
        }
    }
    burst("smokePuffParticle", world.random().real(40, 600), world.random().real(0, 900), 5);
    burst("woodShard", world.random().real(40, 600), world.random().real(0, 900), 5);
    burst("stoneShard", world.random().real(40, 600), world.random().real(0, 900), 5);
}

std::pair<double, double> p50p99(std::vector<double> ms) {
    if (ms.empty()) return {0, 0};
    std::sort(ms.begin(), ms.end());
    auto at = [&](double q) { return ms[std::min(ms.size() - 1, static_cast<std::size_t>(q * ms.size()))]; };
    return {at(0.50), at(0.99)};
}

void stopLoop(PageGame& g) {
    g.ended = true;
    emscripten_cancel_main_loop();
    web::page::showEnded();
}

/// One animation frame of the browser: the frames the clock owes.
void tick() {
    PageGame& g = *gGame;
    World& world = *g.world;
    const double called = web::page::now();
    if (g.benchFrames > 0 && g.frames > kBenchSettle && g.lastCallbackMs >= 0 &&
        static_cast<int>(g.benchMs.size()) < g.benchFrames)
        g.benchCallbackMs.push_back(called - g.lastCallbackMs);
    g.lastCallbackMs = called;
    for (int n = g.clock->owed(called); n > 0 && !g.ended; --n) {
        const bool benching = g.benchFrames > 0;
        if (benching) heavyRunStep(world);
        const double t0 = web::page::now();
        world.frame();
        const double ms = web::page::now() - t0;
        ++g.frames;
        if (g.firstFrameMs < 0) g.firstFrameMs = web::page::now();
        g.frameMs.push_back(ms);
        if (g.frameMs.size() > PageGame::kKeep) g.frameMs.erase(g.frameMs.begin());
        if (benching && g.frames > kBenchSettle && static_cast<int>(g.benchMs.size()) < g.benchFrames)
            g.benchMs.push_back(ms);
        if (g.platform->takeResized() && gameDef().onDisplayChanged) gameDef().onDisplayChanged();
        // Where the program would end, the page says the game ended and offers another.
        if (world.ended()) stopLoop(g);
    }
}

}  // namespace

int runWindow(const Options& opts) {
    Settings& s = settings();
    s.endpoint = endpointAtOrigin(s.endpoint);
    sdl::Options d;
    d.title = s.title;
    d.platformCode = opts.platformCode;
    d.endpoint = s.endpoint;
    if (opts.date) {
        d.date = *opts.date;
        d.dateSet = true;
    }
    auto* g = new PageGame;  // lives as long as the page: the loop runs after main() returns
    g->platform = std::make_unique<web::WebPlatform>(d);
    if (!g->platform->ok()) {
        sdl::consoleLine("gravanta: cannot draw on the page: " + g->platform->error());
        return 1;
    }
    g->platform->sdl().disk().setDir(kPageDataDir);
    Options page = opts;
    if (const std::string seed = web::page::query("seed"); !seed.empty())
        page.seed = std::strtoull(seed.c_str(), nullptr, 10);
    g->benchFrames = std::max(0, std::atoi(web::page::query("bench").c_str()));
    g->world = std::make_unique<World>(*g->platform, gameDef());
    g->world->random().seed(g->benchFrames > 0 ? 13 : startSeed(page));
    g->world->setFps(opts.fps > 0 ? opts.fps : 60);
    g->world->start(opts.room);
    if (g->benchFrames > 0) startGame();
    g->clock = std::make_unique<FrameClock>(g->world->fps(), web::page::now());
    gGame = g;
    // 0: the browser's own animation frames, whatever the display's rate; no simulated
    // endless loop, so main() returns and nothing waits on its stack.
    emscripten_set_main_loop(&tick, 0, 0);
    return 0;
}

int runGallery(const Options&) {
    sdl::consoleLine("gallery: not in the browser; run the desktop build with --gallery");
    return 1;
}

int runCue(const Options&) {
    sdl::consoleLine("cue: not in the browser; run the desktop build with --cue");
    return 1;
}

}  // namespace gv::app

/// The page's view of the game, as JSON text (gravanta.state(kinds) in the page script): where
/// it is, the score and the best, whether a run is on, the zombies in play (room units), the
/// entities of the kinds named (comma-separated) with the centre of their sprite, the
/// room-to-canvas map for a pointer, and the frame times.
extern "C" EMSCRIPTEN_KEEPALIVE const char* gv_web_state(const char* kinds) {
    using gv::app::gGame;
    static std::string text;
    nlohmann::json j;
    if (gGame && gGame->world) {
        gv::World& w = *gGame->world;
        const gv::Globals& g = gv::global();
        gv::sdl::SdlCanvas& canvas = gGame->platform->sdl().sdlCanvas();
        const gv::sdl::LayerMap m = gv::sdl::roomMap(canvas.view(), canvas.fit());
        const auto [p50, p99] = gv::app::p50p99(gGame->frameMs);
        const auto [b50, b99] = gv::app::p50p99(gGame->benchMs);
        const auto [c50, c99] = gv::app::p50p99(gGame->benchCallbackMs);
        const std::string wanted = std::string(",") + (kinds ? kinds : "") + ",";
        nlohmann::json named = nlohmann::json::array();
        for (const auto& e : w.entities()) {
            if (!e->active() || wanted.find(std::string(",") + e->kind() + ",") == std::string::npos) continue;
            double cx = e->x, cy = e->y;
            if (const gv::SpriteInfo* sp = gv::assets().sprite(e->sprite)) {
                cx = e->x + (sp->width / 2.0 - sp->originX) * e->xscale;
                cy = e->y + (sp->height / 2.0 - sp->originY) * e->yscale;
            }
            named.push_back({{"kind", e->kind()}, {"x", cx}, {"y", cy}});
        }
        nlohmann::json zombies = nlohmann::json::array();
        w.each<gv::objZombie>([&](gv::objZombie& z) { zombies.push_back({z.x, z.y}); });
        int cw = 0, ch = 0;
        SDL_GetRendererOutputSize(gGame->platform->sdl().renderer(), &cw, &ch);
        j = {{"frames", gGame->frames},
             {"sprites", gv::assets().sprites().size()},
             {"fps", w.fps()},
             {"room", w.room().name},
             {"score", g.score},
             {"best", g.bestscore},
             {"level", g.level},
             {"username", g.username},
             {"zombies", std::move(zombies)},
             {"entities", std::move(named)},
             {"run", w.count<gv::objLife>() > 0},
             {"ended", gGame->ended},
             {"firstFrameMs", gGame->firstFrameMs},
             {"canvas", {{"w", cw}, {"h", ch}}},
             {"map", {{"sx", m.sx}, {"sy", m.sy}, {"ox", m.ox}, {"oy", m.oy}}},
             {"frameMs", {{"n", gGame->frameMs.size()}, {"p50", p50}, {"p99", p99}}},
             {"bench", {{"asked", gGame->benchFrames}, {"n", gGame->benchMs.size()}, {"p50", b50}, {"p99", b99},
                        {"callbackP50", c50}, {"callbackP99", c99}}}};
    }
    text = j.dump();
    return text.c_str();
}
