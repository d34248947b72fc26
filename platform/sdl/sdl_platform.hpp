// platform/sdl/sdl_platform.hpp: the desktop Platform: one window and renderer,
// SDL events turned into the frame's input, and the canvas, audio, HTTP,
// dialogs and system parts behind the engine's interfaces.
#pragma once
#include "engine/platform.hpp"
#include "platform/sdl/al_audio.hpp"
#include "platform/sdl/desktop.hpp"
#include "platform/sdl/overlay_dialogs.hpp"
#include "platform/sdl/sdl_canvas.hpp"
#include "platform/sdl/sdl_system.hpp"
#include <SDL.h>
#include <memory>
#include <string>

namespace gv::sdl {

/// An HTTP client for a platform that was given none: every request fails (status -1),
/// answered at the next poll.
class NoHttp final : public Http {
public:
    long post(const std::string& url, const std::string& body, int timeoutSeconds = 0) override;
    std::vector<HttpReply> pollReplies() override;

private:
    std::vector<HttpReply> failed_;
    long nextId_ = 1;
};

/// The HTTP client as the dialogs see it: a request sent on an entry's answer, and its reply,
/// make and end the dialog's wait.
class DialogHttp final : public Http {
public:
    DialogHttp(Http& inner, OverlayDialogs& dialogs) : inner_(inner), dialogs_(dialogs) {}
    long post(const std::string& url, const std::string& body, int timeoutSeconds = 0) override;
    std::vector<HttpReply> pollReplies() override;

private:
    Http& inner_;
    OverlayDialogs& dialogs_;
};

class SdlPlatform final : public Platform {
public:
    /// Opens the window and the audio device (empty: the default one), with `http` as its HTTP
    /// client (the caller's, which outlives it; none: every request fails). Check ok().
    explicit SdlPlatform(const Options& opts, Http* http = nullptr, const std::string& audioDevice = "");
    ~SdlPlatform() override;
    SdlPlatform(const SdlPlatform&) = delete;
    SdlPlatform& operator=(const SdlPlatform&) = delete;

    /// False when no window could be opened (no display); error() says why.
    bool ok() const { return renderer_ != nullptr; }
    const std::string& error() const { return error_; }

    // The parts exist only when ok().
    Canvas& canvas() override { return *canvas_; }
    Audio& audio() override { return *audio_; }
    Http& http() override { return dialogHttp_; }
    Dialogs& dialogs() override { return dialogs_; }
    System& system() override { return *system_; }
    KvStore& files() override { return disk_; }
    void pollInput(InputState& in) override;
    void beginDraw() override;
    void endDraw() override;

    /// The window was closed.
    bool quitRequested() const { return quit_; }
    /// Whether a close (the window's, or SIGTERM, which SDL turns into one) waits in the event
    /// queue, looked at between frames; the frame's own input still reads every event.
    bool quitPending();
    /// Whether the window changed size since the last call.
    bool takeResized();
    /// Writes the next presented picture to a PNG file.
    void captureNextFrame(const std::string& path) { capturePath_ = path; }
    /// Whether the last capture was written.
    bool captureWritten() const { return captureOk_; }

    SDL_Window* window() const { return window_; }
    SDL_Renderer* renderer() const { return renderer_; }
    SdlCanvas& sdlCanvas() { return *canvas_; }
    AlAudio& alAudio() { return *audio_; }
    OverlayDialogs& overlay() { return dialogs_; }
    /// The protected files of the game's working directory; their log lines go to the
    /// console, a moved-aside file takes the device's date.
    KvDisk& disk() { return disk_; }

private:
    void openPad(int deviceIndex);
    void closePad();
    void updateDialogFont();

    Options opts_;
    std::string error_;
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    bool presented_ = false;  ///< a frame has been shown (for the start-up log)
    std::unique_ptr<SdlCanvas> canvas_;
    std::unique_ptr<AlAudio> audio_;
    std::unique_ptr<SdlSystem> system_;
    Http* http_;
    NoHttp noHttp_;
    OverlayDialogs dialogs_;
    DialogHttp dialogHttp_{http_ ? *http_ : noHttp_, dialogs_};
    KvDisk disk_;
    std::string dialogFontPath_;
    SDL_GameController* pad_ = nullptr;
    SDL_JoystickID padId_ = -1;
    int mouseX_ = -1, mouseY_ = -1;  ///< last pointer position, output pixels; -1 before any
    bool quit_ = false, resized_ = false;
    bool wentToBackground_ = false;  ///< minimized, hidden, sent away or its focus lost since the last poll
    bool hadFocus_ = false;          ///< the window has had the input focus
    std::string capturePath_;
    bool captureOk_ = false;
};

}  // namespace gv::sdl
