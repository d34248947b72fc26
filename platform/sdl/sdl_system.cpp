// platform/sdl/sdl_system.cpp: answering the engine's system questions on the desktop.
#include "platform/sdl/sdl_system.hpp"
#include "platform/sdl/console.hpp"
#include <ifaddrs.h>
#include <net/if.h>
#include <sys/socket.h>
#include <sys/random.h>
#include <cerrno>
#include <cstdlib>
#include <random>
#include <ctime>

namespace gv::sdl {

// Cuts at the first 'x' and requires each number to fill its side exactly: "1280x720" gives 1280
// and 720, while "1280", "x720", "1280x" and "12ax7" fail. w and h are written only on success, so
// a caller's defaults survive bad text.
bool parseSize(const std::string& text, int& w, int& h) {
    auto x = text.find('x');
    if (x == std::string::npos || x == 0 || x + 1 >= text.size()) return false;
    char* end = nullptr;
    long a = std::strtol(text.c_str(), &end, 10);
    if (end != text.c_str() + x) return false;
    long b = std::strtol(text.c_str() + x + 1, &end, 10);
    // The upper bound is checked while the values are still long, so the casts to int below cannot
    // overflow.
    if (*end != '\0' || a <= 0 || b <= 0 || a > 100000 || b > 100000) return false;
    w = static_cast<int>(a);
    h = static_cast<int>(b);
    return true;
}

bool isLoopbackUrl(const std::string& url) {
    auto start = url.find("://");
    start = start == std::string::npos ? 0 : start + 3;
    auto end = url.find_first_of("/?#", start);
    std::string host = url.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (auto at = host.rfind('@'); at != std::string::npos) host = host.substr(at + 1);
    // A bracketed IPv6 host has colons of its own, so it is handled before the port is cut:
    // "[::1]:8080" has its bracket at 4 and gives the 3 characters "::1".
    if (!host.empty() && host[0] == '[') {
        auto close = host.find(']');
        host = host.substr(1, close == std::string::npos ? std::string::npos : close - 1);
    } else if (auto colon = host.find(':'); colon != std::string::npos) {
        host = host.substr(0, colon);
    }
    for (auto& c : host) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return host == "localhost" || host == "::1" || host.rfind("127.", 0) == 0;
}

SdlSystem::SdlSystem(const Options& opts, SDL_Window* window) : opts_(opts), window_(window) {
    // A text that does not parse leaves both overrides at 0, which makes displayWidth() and
    // displayHeight() ask the window.
    if (!opts.display.empty() && !parseSize(opts.display, overrideW_, overrideH_))
        consoleLine("display: ignoring '" + opts.display + "', expected WIDTHxHEIGHT");
    windowStart_ = SDL_GetPerformanceCounter();
}

std::string SdlSystem::guestKey() {
    unsigned char bytes[kGuestKeyBytes];
    size_t have = 0;
    while (have < sizeof bytes) {
#ifdef __EMSCRIPTEN__
        // The browser build's C library has no getrandom; its getentropy is the page's
        // crypto.getRandomValues.
        const ssize_t n = getentropy(bytes + have, sizeof bytes - have) == 0 ? static_cast<ssize_t>(sizeof bytes - have) : -1;
#else
        const ssize_t n = getrandom(bytes + have, sizeof bytes - have, 0);
#endif
        // getrandom may give fewer bytes than asked or be interrupted by a signal (EINTR). Both go
        // round again for the rest; another error leaves the loop with `have` short.
        if (n > 0) have += static_cast<size_t>(n);
        else if (n < 0 && errno != EINTR) break;
    }
    // Without getrandom (an old kernel), the library's device source, which reads /dev/urandom.
    if (have < sizeof bytes) {
        std::random_device device;
        // Starts at `have`, keeping the bytes already drawn, and takes the low byte of each
        // number.
        for (size_t i = have; i < sizeof bytes; ++i) bytes[i] = static_cast<unsigned char>(device());
    }
    return guestKeyText(bytes);
}

// Without an override the window is asked at each call, so a resize shows at once; with no window
// the answer is 0.
int SdlSystem::displayWidth() {
    if (overrideW_ > 0) return overrideW_;
    int w = 0, h = 0;
    if (window_) SDL_GetWindowSize(window_, &w, &h);
    return w;
}

int SdlSystem::displayHeight() {
    if (overrideH_ > 0) return overrideH_;
    int w = 0, h = 0;
    if (window_) SDL_GetWindowSize(window_, &w, &h);
    return h;
}

// An interface counts when it is up, running, not loopback and has an IPv4 or IPv6 address. A
// loopback endpoint is answered first, since it can be reached with every network down.
bool SdlSystem::networkConnected() {
    if (isLoopbackUrl(opts_.endpoint)) return true;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return false;
    bool up = false;
    for (ifaddrs* a = list; a && !up; a = a->ifa_next) {
        // getifaddrs may list an interface without an address, so the null test must come before
        // sa_family is read.
        if (!a->ifa_addr || (a->ifa_flags & IFF_LOOPBACK) || !(a->ifa_flags & IFF_UP) ||
            !(a->ifa_flags & IFF_RUNNING))
            continue;
        up = a->ifa_addr->sa_family == AF_INET || a->ifa_addr->sa_family == AF_INET6;
    }
    freeifaddrs(list);
    return up;
}

Date SdlSystem::date() {
    if (opts_.dateSet) return opts_.date;
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // tm counts years from 1900 and months from 0: 124, 0, 5 is 5 January 2024.
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

// The game's own debug lines ("Loggato come guest") mean nothing to a player who started it from
// a terminal; the driver and the tests read them from the headless backend's log instead. The
// backend's warnings (a sprite that would not load) still reach the console.
void SdlSystem::log(const std::string& line) {
    if (opts_.verbose) consoleLine(line);
}

void SdlSystem::openUrl(const std::string& url) {
    if (url.rfind("http://", 0) != 0 && url.rfind("https://", 0) != 0) {
        consoleLine("system: not opening '" + url + "': only web addresses are opened");
        return;
    }
    if (SDL_OpenURL(url.c_str()) != 0) consoleLine("system: cannot open " + url + ": " + SDL_GetError());
}

void SdlSystem::setTileTitle(const std::string& text) { consoleLine("tile title: " + text); }

void SdlSystem::setWindowSize(int w, int h) {
    if (!window_ || w <= 0 || h <= 0) return;
    // A fullscreen window keeps its size; the request is dropped, not saved for later.
    if (SDL_GetWindowFlags(window_) & (SDL_WINDOW_FULLSCREEN | SDL_WINDOW_FULLSCREEN_DESKTOP)) return;
    SDL_SetWindowSize(window_, w, h);
}

// Averages over a stretch of at least one second, closed by the first frame past it: 30 frames in
// 1.25 s give 24. Until then fpsReal() keeps the previous figure, 0 at first.
void SdlSystem::framePresented() {
    ++framesInWindow_;
    Uint64 now = SDL_GetPerformanceCounter();
    double secs = static_cast<double>(now - windowStart_) / SDL_GetPerformanceFrequency();
    if (secs >= 1.0) {
        fps_ = framesInWindow_ / secs;
        framesInWindow_ = 0;
        windowStart_ = now;
    }
}

}  // namespace gv::sdl
