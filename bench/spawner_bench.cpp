// bench/spawner_bench.cpp: the heaviest honest run load: level 13 with its zombies, cats flung
// through them every few frames, dead variants, pop-ups and particles, for 10 minutes of game
// time. Prints the game's time per frame against two references measured in the same run:
// Box2D alone stepping as many bodies, and the arcade room with no run under way.
#include "engine/assets.hpp"
#include "engine/kvfile.hpp"
#include "engine/units.hpp"
#include "engine/world.hpp"
#include "frame/globals.hpp"
#include "gameplay/cat.hpp"
#include "gameplay/collision.hpp"
#include "gameplay/spawner.hpp"
#include "gameplay/trackdot.hpp"
#include "gameplay/zombie_dead.hpp"
#include "gameplay/zombie_feel.hpp"
#include "platform/headless/headless.hpp"
#include <benchmark/benchmark.h>
#include <box2d/box2d.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>

namespace gv {
namespace {

constexpr double kFps = 60;
constexpr int kGameFrames = 10 * 60 * 60;  // ten minutes at 60 frames per second
constexpr int kCatEvery = 6;               // frames between two flung cats
constexpr double kTopLevelScore = 50000001;
constexpr int kTopLevel = 13;

/// A headless world in the arcade room with a data directory of its own.
struct Game {
    HeadlessPlatform platform;
    std::string dir;
    std::unique_ptr<World> world;
    Game() {
        char tmpl[] = "/tmp/gravanta-bench-XXXXXX";
        dir = mkdtemp(tmpl);
        platform.disk.setDir(dir);
        world = std::make_unique<World>(platform);
        world->random().seed(7);
        world->setFps(kFps);
        world->start("roomArcade");
    }
    ~Game() {
        world.reset();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

double gAverageBodies = 0;  // measured by the game run, used by the raw reference

/// Level 13 from the start, cats flung upward through the zombies every few frames. No lives
/// display, so the barricade only takes zombies and the run never ends.
void BM_GameLevel13(benchmark::State& state) {
    double bodies = 0, dead = 0, particles = 0;
    long counted = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Game game;
        World& w = *game.world;
        global().score = kTopLevelScore;
        w.create<spawner_zombie>(320, 300);
        global().level = kTopLevel;
        Random cats;
        cats.seed(11);
        state.ResumeTiming();
        for (int f = 0; f < kGameFrames; ++f) {
            if (f % kCatEvery == 0) {
                // as a launch does: the trail of the last shot goes
                w.each<objTrackDot>([&](objTrackDot& dot) { w.destroy(dot); });
                auto& cat = w.create<objCat>(cats.real(60, 580), 1000);
                cat.inPult = 0;
                cat.hit = 1;
                cat.body()->setSpeed(cats.real(-6, 6), -cats.real(18, 30));
            }
            w.frame();
            if (f % 60 == 0) {
                int n = 0;
                for (auto& e : w.entities())
                    if (!e->dead() && e->body()) ++n;
                bodies += n;
                dead += w.count<objZombieDead>();
                ++counted;
            }
            // what a backend would hand to the speakers and the screen
            for (const auto& b : game.platform.take().particles) particles += b.n;
        }
    }
    gAverageBodies = counted ? bodies / static_cast<double>(counted) : 0;
    state.counters["bodies"] = gAverageBodies;
    state.counters["dead"] = counted ? dead / static_cast<double>(counted) : 0;
    state.counters["particles/s"] = particles / (kGameFrames / kFps) / static_cast<double>(state.iterations());
    state.SetItemsProcessed(state.iterations() * kGameFrames);
}

/// The arcade room on the home screen, no run: the frame's fixed cost.
void BM_EmptyRoom(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        Game game;
        state.ResumeTiming();
        for (int f = 0; f < kGameFrames; ++f) {
            game.world->frame();
            game.platform.take();
        }
    }
    state.SetItemsProcessed(state.iterations() * kGameFrames);
}

/// Box2D alone stepping as many bodies as the game run held on average: zombie-like circles
/// falling through the room (passing through each other) and wrapped back to the top.
void BM_RawBox2D(benchmark::State& state) {
    const int n = gAverageBodies > 0 ? static_cast<int>(gAverageBodies + 0.5) : 60;
    for (auto _ : state) {
        state.PauseTiming();
        b2World world(b2Vec2(0, 0));
        Random r;
        r.seed(3);
        std::vector<b2Body*> list;
        for (int i = 0; i < n; ++i) {
            b2BodyDef bd;
            bd.type = b2_dynamicBody;
            bd.fixedRotation = true;
            bd.position.Set(static_cast<float>(toMetres(r.real(40, 600))), static_cast<float>(toMetres(r.real(-32, 1100))));
            b2Body* b = world.CreateBody(&bd);
            b2CircleShape c;
            c.m_radius = static_cast<float>(toMetres(zombie_feel::kBodyRadius));
            b2FixtureDef fd;
            fd.shape = &c;
            fd.density = 1;
            fd.filter.categoryBits = collide::kZombie;
            fd.filter.maskBits = collide::kZombieMask;
            b->CreateFixture(&fd);
            b->SetLinearVelocity(b2Vec2(0, static_cast<float>(toMetres(r.real(100, 200)))));
            list.push_back(b);
        }
        state.ResumeTiming();
        for (int f = 0; f < kGameFrames; ++f) {
            world.Step(static_cast<float>(1 / kFps), 8, 3);
            for (b2Body* b : list)
                if (b->GetPosition().y > toMetres(1100)) b->SetTransform(b2Vec2(b->GetPosition().x, toMetres(-32)), 0);
        }
    }
    state.counters["bodies"] = n;
    state.SetItemsProcessed(state.iterations() * kGameFrames);
}

// The game run first: the raw reference steps the number of bodies it measured.
BENCHMARK(BM_GameLevel13)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawBox2D)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EmptyRoom)->Iterations(1)->Unit(benchmark::kMillisecond);

/// Collects the times and prints time per frame and the ratios at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) times_[r.benchmark_name().substr(0, r.benchmark_name().find('/'))] = r.real_accumulated_time;
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        const double game = times_["BM_GameLevel13"], raw = times_["BM_RawBox2D"], empty = times_["BM_EmptyRoom"];
        auto perFrame = [](double s) { return s / kGameFrames * 1e6; };
        if (game > 0) std::printf("level 13, %.0f bodies: %.1f us per frame\n", gAverageBodies, perFrame(game));
        if (game > 0 && raw > 0) std::printf("game/raw Box2D (same bodies): %.2f\n", game / raw);
        if (game > 0 && empty > 0) std::printf("game/empty room: %.2f\n", game / empty);
    }

private:
    std::map<std::string, double> times_;
};

}  // namespace
}  // namespace gv

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    gv::assets().load(GRAVANTA_ASSET_DIR);
    gv::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    return 0;
}
