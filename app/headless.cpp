// app/headless.cpp: the game on the headless backend, driven by a script: the platform set up
// from the options, the live HTTP client when asked for, the World, and the driver; the run
// recorded when asked for; or a replay played with no screen.
#include "app/replay.hpp"
#include "app/run.hpp"
#include "app/upload.hpp"
#include "engine/kvfile.hpp"
#include "engine/world.hpp"
#ifdef __EMSCRIPTEN__
#include "platform/web/fetch_http.hpp"
#else
#include "platform/curl/curl_http.hpp"
#endif
#include "platform/headless/driver.hpp"
#include "platform/headless/headless.hpp"
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>

namespace gv::app {

namespace {
constexpr std::uint64_t kHeadlessSeed = 1;
constexpr int kDisplayW = 1080, kDisplayH = 1920;
constexpr Date kHeadlessDate{2014, 5, 23};

/// The data directory asked for, or a new temporary one (`temporary` then true). Empty when none
/// can be made.
std::string headlessDataDir(const Options& opts, bool& temporary) {
    namespace fs = std::filesystem;
    std::string dataDir = opts.dataDir;
    temporary = false;
    if (dataDir.empty()) {
        char tmpl[] = "/tmp/gravanta-XXXXXX";
        if (!mkdtemp(tmpl)) {
            std::cerr << "error: cannot make a temporary data directory\n";
            return "";
        }
        dataDir = tmpl;
        temporary = true;
    }
    std::error_code ec;
    fs::create_directories(dataDir, ec);
    return dataDir;
}

void setUp(HeadlessPlatform& platform, const Options& opts) {
    platform.displayW = opts.display ? opts.display->first : kDisplayW;
    platform.displayH = opts.display ? opts.display->second : kDisplayH;
    platform.platform = opts.platformCode;
    platform.today = opts.date.value_or(kHeadlessDate);
    platform.network = opts.network;
    platform.echoLog = true;
}
}  // namespace

int replayHeadless(const Options& opts, const std::function<void(HeadlessPlatform&, World&)>& atEnd) {
    auto r = openReplay(opts.replay);
    if (!r) return 2;
    bool temporary = false;
    // The replay reads and writes no protected file; the directory is only the game's working one.
    const std::string dataDir = headlessDataDir(opts, temporary);
    if (dataDir.empty()) return 1;
    int status = 0;
    {
        HeadlessPlatform inner;
        setUp(inner, opts);
        inner.disk.setDir(dataDir);
        replay::ReplayPlatform platform(inner, *r);
        World world(platform, gameDef());
        // No one sees a frame before the last, nor hears of its sounds and rooms: the backend
        // keeps the last frame's picture and events only (for the caller's look at the end).
        auto frame = [&] {
            inner.picture = platform.lastFrame();
            if (!inner.picture) inner.take();
            world.frame();
        };
        status = playSteps(world, platform, *r, opts.replay, frame, {});
        if (status == 0) {
            std::cout << replayLine(world) << std::endl;
            if (atEnd) atEnd(inner, world);
        }
    }
    std::error_code ec;
    if (temporary) std::filesystem::remove_all(dataDir, ec);
    return status;
}

int runHeadless(const Options& opts) {
    if (!opts.replay.empty()) return replayHeadless(opts);
    bool temporary = false;
    const std::string dataDir = headlessDataDir(opts, temporary);
    if (dataDir.empty()) return 1;

    int status = 0;
    {
        HeadlessPlatform platform;
        setUp(platform, opts);
        platform.disk.setDir(dataDir);
#ifdef __EMSCRIPTEN__
        using LiveHttp = web::FetchHttp;  // a page's own HTTP
#else
        using LiveHttp = CurlHttp;
#endif
        std::unique_ptr<LiveHttp> live;
        if (opts.liveHttp) {
            live = std::make_unique<LiveHttp>();
            platform.live = live.get();
        }
        const std::uint64_t seed = opts.seed.value_or(kHeadlessSeed);
        platform.keySeed = seed;
        // the best's replay goes to the service beside the game's requests, under the recorder
        AsidePlatform aside(platform);
        std::unique_ptr<replay::RecordingPlatform> rec;
        if (!opts.record.empty()) {
            rec = std::make_unique<replay::RecordingPlatform>(aside, opts.record,
                                                              recordingHeader(opts, seed, "headless"), gameSecrets());
            if (!rec->ok()) {
                std::cerr << "gravanta: bad value for --record: cannot write " << opts.record << "\n";
                rec.reset();
                status = 2;
            }
        }
        if (status == 0) {
            World world(rec ? static_cast<Platform&>(*rec) : aside, gameDef());
            world.random().seed(seed);
            world.setFps(opts.fps);
            world.start(opts.room);
            ReplayUploads uploads(aside, dataDir);
            uploads.atLaunch();
            DriverOptions driver;
            driver.script = opts.script;
            BestCuts cuts(rec.get(), dataDir);
            cuts.kept = [&](double best) { uploads.kept(best); };
            driver.beforeFrame = [&] {
                cuts.betweenFrames();
                uploads.betweenFrames();
                if (rec) rec->beginFrame();
            };
            if (rec) {
                driver.worldCommand = [&](const std::string& line) {
                    cuts.betweenFrames();
                    rec->command(line);
                };
            }
            status = runDriver(driver, platform, world);
            cuts.betweenFrames();
            if (rec) {
                rec->finish();
                // a recording asked for that is not whole is the run's failure, not a later surprise
                if (const std::string trouble = recordingTrouble(*rec, opts.record); !trouble.empty()) {
                    std::cerr << "gravanta: " << trouble << "\n";
                    if (status == 0 && rec->failed()) status = 1;
                }
            }
        }
    }
    std::error_code ec;
    if (temporary) std::filesystem::remove_all(dataDir, ec);
    return status;
}

}  // namespace gv::app
