// app/window.cpp: the game in a window: the desktop backend with the live HTTP client, the
// World over it, and the loop held at R frames per second; and the desktop's two tools.
#include "app/run.hpp"
#include "engine/world.hpp"
#include "frame/asset_names.hpp"
#include "frame/settings.hpp"
#include "frame/sound.hpp"
#include "platform/curl/curl_http.hpp"
#include "platform/sdl/console.hpp"
#include "platform/sdl/desktop.hpp"
#include "platform/sdl/sdl_platform.hpp"
#include <chrono>
#include <cstdio>
#include <random>
#include <thread>

namespace gv::app {

namespace {
/// The desktop backend's options: the device facts asked for and the window the settings give.
sdl::Options desktopOptions(const Options& o) {
    const Settings& s = settings();
    sdl::Options d;
    d.fullscreen = o.fullscreen;
    d.title = s.title;
    d.windowW = s.windowW;
    d.windowH = s.windowH;
    d.platformCode = o.platformCode;
    if (o.display) d.display = std::to_string(o.display->first) + "x" + std::to_string(o.display->second);
    if (o.date) {
        d.date = *o.date;
        d.dateSet = true;
    }
    d.endpoint = s.endpoint;
    return d;
}
}  // namespace

std::uint64_t startSeed(const Options& opts) {
    if (opts.seed) return *opts.seed;
    std::random_device device;
    std::uint64_t s = (static_cast<std::uint64_t>(device()) << 32) ^ device();
    // mixed with the clock, for a random_device that repeats itself
    return s ^ static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
}

int runWindow(const Options& opts) {
    CurlHttp http;
    sdl::SdlPlatform platform(desktopOptions(opts), &http);
    if (!platform.ok()) {
        std::fprintf(stderr,
                     "gravanta: no display to open the game window on (%s).\n"
                     "gravanta: run it from a desktop session, or set DISPLAY to a running X server.\n",
                     platform.error().c_str());
        return 1;
    }
    World world(platform, gameDef());
    world.random().seed(startSeed(opts));
    world.setFps(opts.fps > 0 ? opts.fps : 60);
    world.start(opts.room);
    using Clock = std::chrono::steady_clock;
    const auto period = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(1.0 / world.fps()));
    // Behind by more than this, the loop drops the lost time instead of racing to catch up.
    constexpr int kMaxLagFrames = 5;
    auto next = Clock::now();
    for (long n = 0; !world.ended() && !platform.quitRequested(); ++n) {
        const bool last = opts.frames >= 0 && n + 1 >= opts.frames;
        if (last && !opts.screenshot.empty()) platform.captureNextFrame(opts.screenshot);
        world.frame();
        if (platform.takeResized() && gameDef().onDisplayChanged) gameDef().onDisplayChanged();
        if (last) {
            if (!opts.screenshot.empty() && !platform.captureWritten()) return 1;
            break;
        }
        next += period;
        const auto now = Clock::now();
        if (now > next + kMaxLagFrames * period) next = now;
        else std::this_thread::sleep_until(next);
    }
    if (opts.frames == 0 && !opts.screenshot.empty()) {
        sdl::consoleLine("screenshot: no frame was run");
        return 1;
    }
    return 0;
}

int runGallery(const Options& opts) {
    std::vector<sdl::Swatch> colours;
    for (const auto& list : {kTextColours, kTintColours})
        for (const NamedColour& c : list) colours.push_back({c.use, c.rgb});
    return sdl::writeGallery(opts.gallery, colours);
}

int runCue(const Options& opts) {
    const CueInfo* info = cueInfo(opts.cue);
    return sdl::playCue(opts.cue, info && info->loop);
}

}  // namespace gv::app
