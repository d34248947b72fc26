// app/headless.cpp: the game on the headless backend, driven by a script: the platform set up
// from the options, the live HTTP client when asked for, the World, and the driver.
#include "app/run.hpp"
#include "engine/kvfile.hpp"
#include "engine/world.hpp"
#include "platform/curl/curl_http.hpp"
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
}  // namespace

int runHeadless(const Options& opts) {
    namespace fs = std::filesystem;
    std::string dataDir = opts.dataDir;
    bool temporary = false;
    if (dataDir.empty()) {
        char tmpl[] = "/tmp/gravanta-XXXXXX";
        if (!mkdtemp(tmpl)) {
            std::cerr << "error: cannot make a temporary data directory\n";
            return 1;
        }
        dataDir = tmpl;
        temporary = true;
    }
    std::error_code ec;
    fs::create_directories(dataDir, ec);
    setDataDir(dataDir);

    int status = 0;
    {
        HeadlessPlatform platform;
        platform.displayW = opts.display ? opts.display->first : kDisplayW;
        platform.displayH = opts.display ? opts.display->second : kDisplayH;
        platform.platform = opts.platformCode;
        platform.today = opts.date.value_or(kHeadlessDate);
        platform.network = opts.network;
        platform.echoLog = true;
        std::unique_ptr<CurlHttp> live;
        if (opts.liveHttp) {
            live = std::make_unique<CurlHttp>();
            platform.live = live.get();
        }
        World world(platform, gameDef());
        world.random().seed(opts.seed.value_or(kHeadlessSeed));
        world.setFps(opts.fps);
        world.start(opts.room);
        DriverOptions driver;
        driver.script = opts.script;
        status = runDriver(driver, platform, world);
    }
    if (temporary) fs::remove_all(dataDir, ec);
    return status;
}

}  // namespace gv::app
