// app/window.cpp: the game in a window: the desktop backend with the live HTTP client, the
// World over it (through the recorder: every game in the window is recorded), and the loop held
// at R frames per second; a replay played in the window; and the desktop's two tools.
#include "app/replay.hpp"
#include "app/run.hpp"
#include "app/upload.hpp"
#include "engine/assets.hpp"
#include "engine/kvfile.hpp"
#include "engine/startup.hpp"
#include "engine/world.hpp"
#include "frame/asset_names.hpp"
#include "frame/settings.hpp"
#include "frame/sound.hpp"
#include "platform/curl/curl_http.hpp"
#include "platform/sdl/console.hpp"
#include "platform/sdl/desktop.hpp"
#include "platform/sdl/sdl_platform.hpp"
#include <algorithm>
#include <cstdlib>
#include <chrono>
#include <cstdio>
#include <iostream>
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
    d.verbose = verboseConsole(o);
    // The dialogs in the windows' look: the game-over panel's violet, the art's ink outline and
    // yellow rim, the green and red of its buttons.
    d.dialogStyle.panel = 0x3A2F7A;
    d.dialogStyle.edge = 0x1B1030;
    d.dialogStyle.rim = 0xFFD23F;
    d.dialogStyle.field = 0x120C30;
    d.dialogStyle.fieldEdge = 0x6B5FA8;
    d.dialogStyle.focus = 0xFFD23F;
    d.dialogStyle.ok = 0x59C43A;
    d.dialogStyle.cancel = 0xE8413C;
    return d;
}
}  // namespace

bool verboseConsole(const Options& opts) {
    const char* env = std::getenv("GRAVANTA_VERBOSE");
    return opts.verbose || (env && *env && std::string(env) != "0");
}

namespace {
using Clock = std::chrono::steady_clock;

/// Milliseconds a frame may spend reading the sprites' hit masks left from the start.
constexpr double kPendingBudgetMs = 3;

/// Holds the loop at R frames per second. The wait is cut into short naps, each ended early
/// when the window is to close: at 1 frame a second a close (or SIGTERM) is still taken at once.
class Pace {
public:
    explicit Pace(double fps)
        : period_(std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / fps))),
          next_(Clock::now()) {}
    void wait(sdl::SdlPlatform& window) {
        // Behind by more than this, the loop drops the lost time instead of racing to catch up.
        constexpr int kMaxLagFrames = 5;
        constexpr auto kNap = std::chrono::milliseconds(50);
        next_ += period_;
        const auto now = Clock::now();
        if (now > next_ + kMaxLagFrames * period_) {
            next_ = now;
            return;
        }
        while (!window.quitPending()) {
            const auto left = next_ - Clock::now();
            if (left <= Clock::duration::zero()) return;
            std::this_thread::sleep_for(std::min<Clock::duration>(left, kNap));
        }
    }

private:
    Clock::duration period_;
    Clock::time_point next_;
};

bool noDisplay(sdl::SdlPlatform& platform) {
    if (platform.ok()) return false;
    std::fprintf(stderr,
                 "gravanta: no display to open the game window on (%s).\n"
                 "gravanta: run it from a desktop session, or set DISPLAY to a running X server.\n",
                 platform.error().c_str());
    return true;
}

/// Shows `text` in a message dialog in the window until it is answered or the window closes.
void tellUntilClosed(sdl::SdlPlatform& window, const std::string& text) {
    const int id = window.dialogs().message(text);
    Pace pace(30);
    InputState in;
    for (bool answered = false; !answered && !window.quitRequested();) {
        window.pollInput(in);
        window.beginDraw();
        window.endDraw();
        for (const DialogAnswer& a : window.dialogs().pollAnswers()) answered = answered || a.id == id;
        pace.wait(window);
    }
}

/// Plays a replay in the window, at its own R, until it ends or the window closes.
int replayWindow(const Options& opts) {
    std::string why;
    auto r = openReplay(opts.replay, &why);
    // opened from a file manager there is no console to read why on: the window says it
    if (!r && !opts.replayAlone) return 2;
    sdl::SdlPlatform window(desktopOptions(opts));  // no HTTP client: a replay sends nothing
    window.disk().setDir(opts.dataDir);
    if (noDisplay(window)) return r ? 1 : 2;
    if (!r) {
        tellUntilClosed(window, "This replay cannot be played.#" + opts.replay + ":#" + why);
        return 2;
    }
    replay::ReplayPlatform platform(window, *r);
    World world(platform, gameDef());
    Pace pace(r->header.fps);
    long n = 0;
    bool captured = true;
    auto frame = [&] {
        const bool last = opts.frames >= 0 && n + 1 >= opts.frames;
        if (last && !opts.screenshot.empty()) window.captureNextFrame(opts.screenshot);
        world.frame();
        ++n;
        window.takeResized();  // the game's display is the recorded one
        if (last && !opts.screenshot.empty()) captured = window.captureWritten();
        pace.wait(window);
    };
    auto stop = [&] { return window.quitRequested() || (opts.frames >= 0 && n >= opts.frames); };
    const int status = playSteps(world, platform, *r, opts.replay, frame, stop);
    if (status != 0) return status;
    std::cout << replayLine(world) << std::endl;
    return captured ? 0 : 1;
}
}  // namespace

int runWindow(const Options& opts) {
    if (!opts.replay.empty()) return replayWindow(opts);
    CurlHttp http;
    sdl::SdlPlatform platform(desktopOptions(opts), &http);
    platform.disk().setDir(opts.dataDir);
    if (noDisplay(platform)) return 1;
    const std::uint64_t seed = startSeed(opts);
    // Every game in the window is recorded, to the file asked for or to the data directory.
    const std::string recordTo = opts.record.empty() ? newRecordingPath(opts.dataDir) : opts.record;
    // the best's replay goes to the service beside the game's requests, under the recorder
    AsidePlatform aside(platform);
    std::unique_ptr<replay::RecordingPlatform> rec;
    if (!recordTo.empty())
        rec = std::make_unique<replay::RecordingPlatform>(aside, recordTo, recordingHeader(opts, seed, "window"),
                                                          gameSecrets());
    bool recordFailed = false;
    if (rec && !rec->ok()) {
        sdl::consoleLine("replay: cannot record to " + recordTo + "; playing on without a recording");
        rec.reset();
        recordFailed = !opts.record.empty();
    }
    // what goes wrong with the recording is told once, in a message box, not only on the console
    bool told = false;
    auto tellOnce = [&](const std::string& trouble) {
        if (told || trouble.empty()) return;
        told = true;
        sdl::consoleLine("replay: " + trouble);
        platform.dialogs().message("Recording#" + trouble + "#The game plays on.");
    };
    startupMark("recording opened");
    World world(rec ? static_cast<Platform&>(*rec) : aside, gameDef());
    world.random().seed(seed);
    world.setFps(opts.fps > 0 ? opts.fps : 60);
    world.start(opts.room);
    startupMark("world and first room made");
    ReplayUploads uploads(aside, opts.dataDir);
    uploads.atLaunch();
    BestCuts cuts(rec.get(), opts.dataDir);
    cuts.kept = [&](double best) { uploads.kept(best); };
    Pace pace(world.fps());
    for (long n = 0; !world.ended() && !platform.quitRequested(); ++n) {
        const bool last = opts.frames >= 0 && n + 1 >= opts.frames;
        if (last && !opts.screenshot.empty()) platform.captureNextFrame(opts.screenshot);
        if (rec) rec->beginFrame();
        world.frame();
        if (n == 0) startupMark("first frame shown");
        if (platform.takeResized() && gameDef().onDisplayChanged) {
            if (rec) rec->displayChanged();
            gameDef().onDisplayChanged();
        }
        cuts.betweenFrames();
        uploads.betweenFrames();
        if (n == 0 && recordFailed) tellOnce("the replay " + recordTo + " cannot be written");
        if (rec) tellOnce(recordingTrouble(*rec, recordTo));
        if (last) {
            if (!opts.screenshot.empty() && !platform.captureWritten()) return 1;
            break;
        }
        // What the first frame did not need is read a little each frame, in the frame's slack.
        assets().readPendingMasks(kPendingBudgetMs);
        pace.wait(platform);
    }
    if (rec) {
        rec->finish();
        if (const std::string trouble = recordingTrouble(*rec, recordTo); !trouble.empty()) sdl::consoleLine("replay: " + trouble);
        else sdl::consoleLine("replay: recorded to " + recordTo + ": " + replayLine(world));
        recordFailed = recordFailed || (!opts.record.empty() && rec->failed());
    }
    if (opts.frames == 0 && !opts.screenshot.empty()) {
        sdl::consoleLine("screenshot: no frame was run");
        return 1;
    }
    return recordFailed ? 1 : 0;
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
