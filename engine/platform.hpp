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
#define GV_HTTP_CALL GV_PURE_CALL
#include "engine/platform_calls.inc"
};

class Dialogs {
public:
    virtual ~Dialogs() = default;
#define GV_DIALOGS_CALL GV_PURE_CALL
#include "engine/platform_calls.inc"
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

/// The device's facts, and what the game asks of the device.
class System {
public:
    virtual ~System() = default;
#define GV_SYSTEM_CALL GV_PURE_CALL
#include "engine/platform_calls.inc"
};

/// What the game tells whoever watches it play (the headless backend's owner, a recording):
/// rooms entered, files written, particles, secrets being typed. A device needs none of it, and
/// each call does nothing until a backend says otherwise.
class Observer {
public:
    virtual ~Observer() = default;
#define GV_OBSERVER_CALL(ret, name, qual, rec, ...) \
    virtual ret name(GV_UNNAMED(__VA_ARGS__)) qual {}
#include "engine/platform_calls.inc"
};

/// A date as YYYY-MM-DD.
std::string dateStamp(const Date& d);

/// Everything a backend provides.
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
    /// Whoever watches the game play; by default nobody.
    virtual Observer& observer() { return nobody_; }
#define GV_FRAME_CALL GV_PURE_CALL
#include "engine/platform_calls.inc"

private:
    Observer nobody_;
};

}  // namespace gv
