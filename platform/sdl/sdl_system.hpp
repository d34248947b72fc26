// platform/sdl/sdl_system.hpp: system facts on the desktop: display (window)
// size, platform code, network, date, measured frame rate, console, pages.
#pragma once
#include "engine/platform.hpp"
#include "platform/sdl/desktop.hpp"
#include <SDL.h>
#include <string>

namespace gv::sdl {

/// Whether the URL's host is this machine (localhost, 127.x.x.x, ::1).
bool isLoopbackUrl(const std::string& url);
/// Parses "WxH" into positive w and h; false when it is not that form.
bool parseSize(const std::string& text, int& w, int& h);

class SdlSystem final : public System {
public:
    SdlSystem(const Options& opts, SDL_Window* window);

    int displayWidth() override;
    int displayHeight() override;
    int platformCode() override { return opts_.platformCode; }
    /// An endpoint on this machine always answers; otherwise any non-loopback interface up.
    bool networkConnected() override;
    Date date() override;
    /// From the kernel's random source (getrandom).
    std::string guestKey() override;
    double fpsReal() override { return fps_; }
    void log(const std::string& line) override;
    void openUrl(const std::string& url) override;
    void setTileTitle(const std::string& text) override;
    void setWindowSize(int w, int h) override;

    /// Counts a presented frame, measuring the rate once a second.
    void framePresented();

private:
    Options opts_;
    SDL_Window* window_;
    int overrideW_ = 0, overrideH_ = 0;
    double fps_ = 0;
    Uint64 windowStart_ = 0;
    int framesInWindow_ = 0;
};

}  // namespace gv::sdl
