// platform/sdl/sdl_platform.hpp: the desktop Platform: one window and renderer,
// SDL events turned into the frame's input, and the canvas, audio, HTTP,
// dialogs and system parts behind the engine's interfaces.
#pragma once
#include "engine/platform.hpp"
#include "platform/sdl/al_audio.hpp"
#include "platform/sdl/curl_http.hpp"
#include "platform/sdl/desktop.hpp"
#include "platform/sdl/overlay_dialogs.hpp"
#include "platform/sdl/sdl_canvas.hpp"
#include "platform/sdl/sdl_system.hpp"
#include <SDL.h>
#include <memory>
#include <string>

namespace gv::sdl {

/// The default window, pixels: a portrait window on every desktop.
inline constexpr int kWindowW = 768;
inline constexpr int kWindowH = 1024;

class SdlPlatform final : public Platform {
public:
    /// Opens the window and the audio device (empty: the default one). Check ok().
    explicit SdlPlatform(const Options& opts, const std::string& audioDevice = "");
    ~SdlPlatform() override;
    SdlPlatform(const SdlPlatform&) = delete;
    SdlPlatform& operator=(const SdlPlatform&) = delete;

    /// False when no window could be opened (no display); error() says why.
    bool ok() const { return renderer_ != nullptr; }
    const std::string& error() const { return error_; }

    // The parts exist only when ok().
    Canvas& canvas() override { return *canvas_; }
    Audio& audio() override { return *audio_; }
    Http& http() override { return http_; }
    Dialogs& dialogs() override { return dialogs_; }
    System& system() override { return *system_; }
    void pollInput(InputState& in) override;
    void beginDraw() override;
    void endDraw() override;

    /// The window was closed.
    bool quitRequested() const { return quit_; }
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

private:
    void openPad(int deviceIndex);
    void closePad();
    void updateDialogFont();

    Options opts_;
    std::string error_;
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    std::unique_ptr<SdlCanvas> canvas_;
    std::unique_ptr<AlAudio> audio_;
    std::unique_ptr<SdlSystem> system_;
    CurlHttp http_;
    OverlayDialogs dialogs_;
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
