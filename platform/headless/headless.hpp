// platform/headless/headless.hpp: the deterministic backend. No window, no
// device, no clock: it records everything the game asks and takes input,
// replies, answers, the date, the display and the network from its owner.
#pragma once
#include "engine/platform.hpp"
#include <deque>
#include <map>
#include <optional>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace gv {

/// One draw call, as the driver prints it.
struct DrawCall {
    std::string_view op;  ///< sprite, background, text, line, rect, surface (a literal)
    std::string sprite, font, text;
    int frame = 0;
    double x = 0, y = 0, x2 = 0, y2 = 0, xscale = 1, yscale = 1, angle = 0, width = 1;
    std::string_view halign = "left", valign = "top";  ///< literals
    std::vector<Color> colors;
    double alpha = 1;
    Layer layer = Layer::Room;
};

struct SoundEvent {
    std::string cue;
    bool positioned = false;
    double x = 0, y = 0;
    int priority = 0;
    bool loop = false;
    std::optional<double> gain;
    SoundId id = 0;
};

/// Everything recorded since the last take().
struct Recorded {
    std::vector<SoundEvent> sounds;
    std::vector<std::string> stopped;
    int paused = 0, resumed = 0, stoppedAll = 0;
    std::vector<std::pair<std::string, std::string>> requests;  ///< url, body
    struct Dialog { int id; std::string type, text, def; };
    std::vector<Dialog> dialogs;
    std::vector<std::string> messages, urls, log, rooms, files, tiles;
    struct Burst { std::string type; int n; double x, y; };
    std::vector<Burst> particles;
};

class HeadlessPlatform final : public Platform, Canvas, Audio, Http, Dialogs, System, Observer {
public:
    HeadlessPlatform();
    Canvas& canvas() override { return *this; }
    Audio& audio() override { return *this; }
    Http& http() override { return *this; }
    Dialogs& dialogs() override { return *this; }
    System& system() override { return *this; }
    KvStore& files() override { return disk; }
    Observer& observer() override { return *this; }

    // ---- what the owner (driver, test) sets ----
    /// The protected files of the game's working directory (the current directory until set);
    /// their log lines go to this backend's log, a moved-aside file takes its date.
    KvDisk disk;
    int displayW = 1080, displayH = 1920;
    int platform = 6;
    Date today{2014, 5, 23};
    bool network = true;
    bool echoLog = false;  ///< also write log lines to standard error
    double measuredFps = 0;
    /// Seed of the guest keys (the driver gives it the run's seed).
    std::uint64_t keySeed = 1;
    /// When set, requests also really go out through it and its replies come
    /// back beside the scripted ones (the driver's live mode).
    Http* live = nullptr;

    /// Whether the frames' pictures are kept (drawn()). Off, drawing costs nothing but the game's
    /// own work: a replay with no screen keeps only its last frame's.
    bool picture = true;

    // ---- what the game set, for the owner to read ----
    Color backdrop = kBlack;  ///< the colour shown where nothing is drawn

    void pointer(double x, double y) { pointerX_ = x; pointerY_ = y; }
    void press() { pendingPress_ = true; }
    void release() { pendingRelease_ = true; }
    /// Pressed next frame, released the frame after.
    void key(int code) { pendingTap_.push_back(code); }
    void keyDown(int code) { pendingDown_.push_back(code); }
    void keyUp(int code) { pendingUp_.push_back(code); }
    void type(const std::string& text);
    void stick(double h, double v) { stickH_ = h; stickV_ = v; }
    /// Gamepad button (pad::) down next frame, up the frame after.
    void button(int b) { pendingButtons_.push_back(b); }
    /// Going to the background is kept for the next frame even when the game is
    /// back before it (a round trip between two frames is not lost).
    void setBackground(bool b) {
        background_ = b;
        wentToBackground_ |= b;
    }
    /// Queues an HTTP reply / dialog answer for delivery before the next frame.
    void reply(int status, const std::string& body);
    void answer(const DialogAnswer& a) { answers_.push_back(a); }

    /// Everything recorded since the last call, then forgotten.
    Recorded take();
    const Recorded& recorded() const { return rec_; }
    /// The draw calls of the last frame.
    const std::vector<DrawCall>& drawn() const { return lastFrame_; }
    int lastDialogId() const { return nextDialog_ - 1; }

    // ---- every call of the platform but the files' (engine/platform_calls.inc) ----
    // A cue is "playing" from its play until it ends: a looping one until it is stopped. A guest
    // key is the next of a stream drawn from keySeed: a seeded run makes the same keys again.
#define GV_CANVAS_CALL GV_OVERRIDE_CALL
#define GV_AUDIO_CALL GV_OVERRIDE_CALL
#define GV_HTTP_CALL GV_OVERRIDE_CALL
#define GV_DIALOGS_CALL GV_OVERRIDE_CALL
#define GV_SYSTEM_CALL GV_OVERRIDE_CALL
#define GV_OBSERVER_CALL GV_OVERRIDE_CALL
#define GV_FRAME_CALL GV_OVERRIDE_CALL
#include "engine/platform_calls.inc"
    bool surfaceExists(int id) const { return surfaces_.count(id) > 0; }
    /// Secret entries started and not yet stopped.
    int secretEntries = 0;

private:
    std::uint64_t keysMade_ = 0;  ///< guest keys drawn so far
    /// The next call of this frame, every field at its default. A frame reuses the calls (and
    /// their strings' and colours' storage) of the frame before last, so that recording a steady
    /// picture allocates nothing.
    DrawCall& record(std::string_view op);
    /// A sprite or background call.
    DrawCall& imageCall(std::string_view op, const std::string& sprite, double x, double y, double xscale,
                        double yscale, Color color, double alpha);
    /// A text call in the current font and alignment.
    DrawCall& textCall(double x, double y, const std::string& text, double alpha);
    int openDialog(const std::string& type, const std::string& text, const std::string& def);

    Recorded rec_;
    std::vector<DrawCall> frameCalls_, lastFrame_;
    std::size_t callsThisFrame_ = 0;  ///< how many of frameCalls_ this frame has used
    Layer layer_ = Layer::Room;
    int target_ = 0;
    std::string font_;
    HAlign halign_ = HAlign::Left;
    VAlign valign_ = VAlign::Top;
    std::map<int, std::pair<int, int>> surfaces_;
    int nextSurface_ = 1;
    std::map<SoundId, std::string> playing_;  ///< looping instances still playing
    SoundId nextSound_ = 1;
    long nextRequest_ = 1;
    int nextDialog_ = 1;
    std::deque<HttpReply> replies_;
    std::vector<DialogAnswer> answers_;

    double pointerX_ = -100000, pointerY_ = -100000;
    bool pendingPress_ = false, pendingRelease_ = false, held_ = false;
    std::vector<int> pendingTap_, pendingDown_, pendingUp_, releaseNext_;
    std::vector<int> pendingButtons_, buttonsUpNext_;
    std::deque<std::string> typing_;
    std::string lastChar_;
    double stickH_ = 0, stickV_ = 0;
    bool background_ = false;
    bool wentToBackground_ = false;
};

}  // namespace gv
