// engine/platform.hpp: the services a backend gives the engine besides
// drawing and sound: HTTP, dialogs, system facts, input.
#pragma once
#include "engine/audio.hpp"
#include "engine/canvas.hpp"
#include "engine/input.hpp"
#include <cstddef>
#include "engine/kvfile.hpp"
#include <string>
#include <vector>

namespace gv {

/// An HTTP reply, delivered to every entity between frames. status < 0 means
/// the request failed (no connection, time-out).
struct HttpReply {
    long id = 0;
    int status = 0;
    std::string body;
};

/// The answer to an asynchronous dialog, delivered to every entity between frames.
struct DialogAnswer {
    int id = 0;
    bool ok = false;          ///< OK or Yes
    std::string result;       ///< the text typed (text dialogs)
    std::string username;     ///< login dialogs
    std::string password;     ///< login dialogs
};

/// The largest reply body a backend hands the game, bytes: far above any real reply, and a
/// cap on what a broken or hostile service can make the game hold.
inline constexpr std::size_t kMaxReplyBytes = 1 << 20;

class Http {
public:
    virtual ~Http() = default;
    /// Posts a form body to url; the reply comes later through poll. Returns the request id.
    /// `timeoutSeconds` bounds the whole request; 0 is the backend's own bound (a few seconds).
    /// A reply body larger than kMaxReplyBytes is a failed request (status < 0).
    virtual long post(const std::string& url, const std::string& body, int timeoutSeconds = 0) = 0;
    /// Replies that arrived since the last call.
    virtual std::vector<HttpReply> pollReplies() = 0;
};

class Dialogs {
public:
    virtual ~Dialogs() = default;
    /// Each returns the dialog's handle (> 0); the answer comes through poll.
    virtual int message(const std::string& text) = 0;
    virtual int question(const std::string& text) = 0;
    virtual int text(const std::string& prompt, const std::string& def) = 0;
    virtual int login(const std::string& user, const std::string& pass) = 0;
    /// Answers given since the last call.
    virtual std::vector<DialogAnswer> pollAnswers() = 0;
};

/// Random bytes in a guest key.
inline constexpr int kGuestKeyBytes = 32;

/// The text of a guest key: its kGuestKeyBytes bytes as lowercase hex.
inline std::string guestKeyText(const unsigned char (&bytes)[kGuestKeyBytes]) {
    static const char* kHex = "0123456789abcdef";
    std::string out;
    for (unsigned char b : bytes) {
        out += kHex[b >> 4];
        out += kHex[b & 15];
    }
    return out;
}

struct Date {
    int year = 2014, month = 5, day = 23;
};

class System {
public:
    virtual ~System() = default;
    virtual int displayWidth() = 0;
    virtual int displayHeight() = 0;
    /// Platform code: 0 Windows desktop, 4 Android, 6 Linux, 7 Windows Phone, ...
    virtual int platformCode() = 0;
    virtual bool networkConnected() = 0;
    virtual Date date() = 0;
    /// A new secret for a guest identity, kGuestKeyBytes random bytes as lowercase hex: from
    /// the system's random source on a device, repeatable for one seed where runs must repeat.
    /// Never logged or shown.
    virtual std::string guestKey() = 0;
    /// Frames per second actually achieved; 0 before the first measurement.
    virtual double fpsReal() = 0;
    /// A line on the debug console.
    virtual void log(const std::string& line) = 0;
    virtual void openUrl(const std::string& url) = 0;
    /// The phone's start-screen tile title.
    virtual void setTileTitle(const std::string& text) = 0;
    /// Sets the window size in pixels, where there is a window.
    virtual void setWindowSize(int w, int h) = 0;
    /// Emits a particle burst record (the engine simulates and draws particles itself).
    virtual void particlesEmitted(const std::string& type, int n, double x, double y) { (void)type; (void)n; (void)x; (void)y; }
    /// A room was entered (a restart counts).
    virtual void roomEntered(const std::string& name) { (void)name; }
    /// A protected file was written.
    virtual void fileWritten(const std::string& name) { (void)name; }
    /// The game starts (on) or stops (off) taking a secret: what is typed now, or answers a
    /// text dialog opened now, is a password (a masked text box has the focus). Calls pair up;
    /// a backend that keeps what it gives the game (a recording) keeps no secret while any is on.
    virtual void secretEntry(bool on) { (void)on; }
};

/// Everything a backend provides.
/// A date as YYYY-MM-DD.
std::string dateStamp(const Date& d);

class Platform {
public:
    virtual ~Platform() = default;
    virtual Canvas& canvas() = 0;
    virtual Audio& audio() = 0;
    virtual Http& http() = 0;
    virtual Dialogs& dialogs() = 0;
    virtual System& system() = 0;
    /// The protected files of the game's working directory (the backend's KvDisk, or a
    /// stand-in's store in front of it).
    virtual KvStore& files() = 0;
    /// Fills the input state of the next frame.
    virtual void pollInput(InputState& in) = 0;
    /// A frame's drawing starts / ends (present the picture).
    virtual void beginDraw() = 0;
    virtual void endDraw() = 0;
};

}  // namespace gv
