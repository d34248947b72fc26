// bench/engine_bench.cpp: the engine's frame with N moving bodies in contact,
// against the same bodies stepped by Box2D alone; prints engine/raw per N.
#include "engine/assets.hpp"
#include "engine/kvfile.hpp"
#include "engine/units.hpp"
#include "engine/world.hpp"
#include "platform/headless/headless.hpp"
#include <benchmark/benchmark.h>
#include <box2d/box2d.h>
#include <cstdio>
#include <map>

namespace gv {

/// A body that counts its contacts, as game kinds do.
class benchBall final : public Entity {
    GV_KIND(benchBall, Entity)
public:
    int hits = 0;
    void onContact(Entity&) override { ++hits; }
    void onDraw(Canvas&) override {}
};
GV_REGISTER_KIND(benchBall);

namespace {

constexpr double kRadius = 12;
constexpr int kFramesPerIteration = 60;

/// Balls on a grid in a box, moving, so that many touch.
void place(int n, const std::function<void(double, double, double, double)>& add) {
    Random r;
    r.seed(3);
    int cols = 40;
    for (int i = 0; i < n; ++i) {
        double x = 20 + (i % cols) * 15, y = 20 + (i / cols) * 15;
        add(x, y, r.real(-3, 3), r.real(-3, 3));
    }
}

void BM_Engine(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    HeadlessPlatform platform;
    GameDef def;
    def.rooms.push_back(RoomDef{"benchRoom", 640, 1136, nullptr});
    World world(platform, def);
    world.setFps(60);
    world.start("benchRoom");
    BodyDef bd;
    bd.radius = kRadius;
    bd.gravityScale = 0;
    bd.restitution = 0.9;
    place(n, [&](double x, double y, double vx, double vy) {
        auto& b = world.create<benchBall>(x, y);
        b.makeBody(bd).setSpeed(vx, vy);
    });
    for (auto _ : state)
        for (int f = 0; f < kFramesPerIteration; ++f) world.frame();
    state.SetItemsProcessed(state.iterations() * kFramesPerIteration);
}

/// The same bodies with Box2D alone, with the same contact bookkeeping cost left out.
void BM_Raw(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    b2World world(b2Vec2(0, 0));
    place(n, [&](double x, double y, double vx, double vy) {
        b2BodyDef bd;
        bd.type = b2_dynamicBody;
        bd.position.Set(static_cast<float>(toMetres(x)), static_cast<float>(toMetres(y)));
        b2Body* b = world.CreateBody(&bd);
        b2CircleShape c;
        c.m_radius = static_cast<float>(toMetres(kRadius));
        b2FixtureDef fd;
        fd.shape = &c;
        fd.density = 1;
        fd.restitution = 0.9f;
        b->CreateFixture(&fd);
        b->SetLinearVelocity(b2Vec2(static_cast<float>(toMetresPerSecond(vx, 60)),
                                    static_cast<float>(toMetresPerSecond(vy, 60))));
    });
    for (auto _ : state)
        for (int f = 0; f < kFramesPerIteration; ++f) world.Step(1.0f / 60, 8, 3);
    state.SetItemsProcessed(state.iterations() * kFramesPerIteration);
}

BENCHMARK(BM_Engine)->Arg(50)->Arg(200)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Raw)->Arg(50)->Arg(200)->Arg(1000)->Unit(benchmark::kMillisecond);

/// Collects the times and prints the ratio engine/raw per N at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            std::string name = r.benchmark_name();
            auto slash = name.find('/');
            times_[name.substr(0, slash)][name.substr(slash + 1)] = r.GetAdjustedRealTime();
        }
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        for (auto& [n, t] : times_["BM_Engine"]) {
            double raw = times_["BM_Raw"][n];
            if (raw > 0) std::printf("engine/raw N=%s: %.2f\n", n.c_str(), t / raw);
        }
    }

private:
    std::map<std::string, std::map<std::string, double>> times_;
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
