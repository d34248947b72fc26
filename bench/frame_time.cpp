// bench/frame_time.cpp: frame times of the real window. `game` plays a heavy run (level 13, 40
// zombies kept in the air, particle bursts every frame, the lives topped up so it never ends);
// `blank` only clears and presents a window of the same size on the same renderer, the floor
// the game is measured against. Each prints one line: the renderer, the frames' p50 and p99, the
// time from main() to the first frame shown, and the peak resident size.
//   frame_time game|blank [FRAMES] [SHOT.png]    (SDL_RENDER_DRIVER picks the renderer, as for the game)
// With SHOT.png, `game` saves a screenshot of the window after its last frame (ImageMagick's
// import, under X): the run is the same from build to build, so two shots compare pixel for pixel.
#include "engine/assets.hpp"
#include "engine/kvfile.hpp"
#include "engine/world.hpp"
#include "frame/globals.hpp"
#include "frame/settings.hpp"
#include "frame/sound.hpp"
#include "gameplay/spawner.hpp"
#include "gameplay/zombie.hpp"
#include "platform/sdl/sdl_platform.hpp"
#include "run/life.hpp"
#include "run/startgame.hpp"
#include <SDL.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
const auto kStart = Clock::now();

double msSince(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

double peakRssMb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss / 1024.0;
}

void report(const char* mode, SDL_Renderer* r, std::vector<double> ms, double firstMs) {
    SDL_RendererInfo info{};
    SDL_GetRendererInfo(r, &info);
    std::sort(ms.begin(), ms.end());
    auto at = [&](double q) { return ms[std::min(ms.size() - 1, static_cast<size_t>(q * ms.size()))]; };
    std::printf("frame-time %s renderer=%s frames=%zu p50=%.2f p99=%.2f first-frame=%.0f peak-rss=%.0f\n", mode,
                info.name, ms.size(), at(0.50), at(0.99), firstMs, peakRssMb());
}

int blank(int frames) {
    const gv::Settings& s = gv::settings();
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
    SDL_Window* w = SDL_CreateWindow("blank", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, s.windowW, s.windowH,
                                     SDL_WINDOW_RESIZABLE);
    if (!w) return 1;
    SDL_Renderer* r = SDL_CreateRenderer(w, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_TARGETTEXTURE);
    if (!r) r = SDL_CreateRenderer(w, -1, SDL_RENDERER_SOFTWARE);
    if (!r) return 1;
    std::vector<double> ms;
    double first = 0;
    for (int i = 0; i < frames; ++i) {
        const auto t = Clock::now();
        SDL_Event e;
        while (SDL_PollEvent(&e)) {}
        SDL_SetRenderDrawColor(r, 10, 12, 40, 255);
        SDL_RenderClear(r);
        SDL_RenderPresent(r);
        if (i == 0) first = msSince(kStart);
        ms.push_back(msSince(t));
    }
    report("blank", r, ms, first);
    SDL_DestroyRenderer(r);
    SDL_DestroyWindow(w);
    SDL_Quit();
    return 0;
}

int game(int frames, const std::string& shot) {
    gv::assets().load(GRAVANTA_ASSET_DIR);
    char dir[] = "/tmp/gravanta-frames-XXXXXX";  // the run's files, not the caller's directory
    if (!mkdtemp(dir)) return 1;
    const gv::Settings& s = gv::settings();
    gv::sdl::Options o;
    o.title = s.title;
    o.windowW = s.windowW;
    o.windowH = s.windowH;
    gv::sdl::SdlPlatform platform(o);
    if (!platform.ok()) {
        std::fprintf(stderr, "frame_time: %s\n", platform.error().c_str());
        return 1;
    }
    platform.disk().setDir(dir);
    gv::World world(platform, gv::gameDef());
    world.random().seed(13);
    world.setFps(60);
    world.start("roomArcade");
    world.frame();
    const double first = msSince(kStart);
    gv::startGame();
    constexpr int kZombies = 40;
    std::vector<double> ms;
    for (int i = 0; i < frames + 60; ++i) {
        gv::Globals& g = gv::global();
        g.score = 6e7;  // past the last threshold: level 13
        g.level = gv::levelForScore(g.score);
        if (auto* life = world.first<gv::objLife>()) life->life = 5;
        int n = world.count<gv::objZombie>();
        for (; n < kZombies; ++n) {
            const double x = world.random().real(40, 600), y = world.random().real(-200, 700);
            switch (n % 3) {
                case 0: world.create<gv::objZombie1>(x, y); break;
                case 1: world.create<gv::objZombie2>(x, y); break;
                default: world.create<gv::objZombie3>(x, y); break;
            }
        }
        gv::burst("smokePuffParticle", world.random().real(40, 600), world.random().real(0, 900), 5);
        gv::burst("woodShard", world.random().real(40, 600), world.random().real(0, 900), 5);
        gv::burst("stoneShard", world.random().real(40, 600), world.random().real(0, 900), 5);
        const auto t = Clock::now();
        world.frame();
        if (i >= 60) ms.push_back(msSince(t));  // the first second settles the run in
    }
    std::fprintf(stderr, "frame_time: level %g, %d zombies, %zu particles at the end\n", gv::global().level,
                 world.count<gv::objZombie>(), world.particles().count());
    report("game", platform.renderer(), ms, first);
    if (!shot.empty()) {
        // The shot's path is the caller's own, given on its command line; quoted for the shell.
        std::string quoted = "'";
        for (char c : shot) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
        const std::string cmd = "import -window root " + quoted + "'";
        if (std::system(cmd.c_str()) != 0) std::fprintf(stderr, "frame_time: the screenshot failed\n");
    }
    std::filesystem::remove_all(dir);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "game";
    const int frames = argc > 2 ? std::max(1, std::atoi(argv[2])) : 1200;
    if (mode == "blank") return blank(frames);
    if (mode == "game") return game(frames, argc > 3 ? argv[3] : "");
    std::fprintf(stderr, "usage: frame_time game|blank [FRAMES]\n");
    return 2;
}
