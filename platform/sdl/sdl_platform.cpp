// platform/sdl/sdl_platform.cpp: opening the window, turning SDL events into the
// frame's input (pointer through the view, keys, text, the first game
// controller), routing them to an open dialog, presenting and capturing frames.
#include "platform/sdl/sdl_platform.hpp"
#include "engine/assets.hpp"
#include "engine/startup.hpp"
#include "platform/sdl/console.hpp"
#include "platform/sdl/sdl_keys.hpp"
#include <SDL_image.h>
#include <algorithm>
#include <cstring>
#include <utility>

namespace gv::sdl {

namespace {
/// Where the pointer is reported while it is not over the game.
constexpr double kPointerAway = -100000;
/// Full deflection of a controller axis.
constexpr double kAxisMax = 32767.0;
/// A font every desktop has, for the dialogs when the asset set names none.
constexpr const char* kFallbackFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

/// The window size that fits `w` x `h` into the usable desktop, keeping its aspect.
void fitToDesktop(int& w, int& h) {
    SDL_Rect usable;
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0 || usable.w <= 0 || usable.h <= 0) return;
    double s = std::min({1.0, static_cast<double>(usable.w) / w, static_cast<double>(usable.h) / h});
    w = std::max(1, static_cast<int>(w * s));
    h = std::max(1, static_cast<int>(h * s));
}

/// The last code point of UTF-8 text, as UTF-8.
std::string lastCharOf(const std::string& s) {
    size_t i = s.size();
    while (i > 0) {
        --i;
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) break;
    }
    return s.substr(i);
}
}  // namespace

long NoHttp::post(const std::string&, const std::string&, int) {
    HttpReply r;
    r.id = nextId_++;
    r.status = -1;
    failed_.push_back(r);
    return r.id;
}

std::vector<HttpReply> NoHttp::pollReplies() { return std::exchange(failed_, {}); }

long DialogHttp::post(const std::string& url, const std::string& body, int timeoutSeconds) {
    const long id = inner_.post(url, body, timeoutSeconds);
    dialogs_.requestSent(id);
    return id;
}

std::vector<HttpReply> DialogHttp::pollReplies() {
    std::vector<HttpReply> replies = inner_.pollReplies();
    for (const HttpReply& r : replies) dialogs_.replyArrived(r.id);
    return replies;
}

SdlPlatform::SdlPlatform(const Options& opts, Http* http, const std::string& audioDevice)
    : opts_(opts), http_(http) {
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "1");
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    // With no runtime directory (a bare console, a remote shell) no Wayland compositor can be
    // reached, and its client library would say so on stderr before SDL moves on: go
    // straight to X11, so that no display gives only the game's own message.
    // (A browser page has neither: its one driver is the page's canvas.)
#ifndef __EMSCRIPTEN__
    if (!SDL_getenv("SDL_VIDEODRIVER") && !SDL_getenv("WAYLAND_DISPLAY") && !SDL_getenv("WAYLAND_SOCKET") &&
        !SDL_getenv("XDG_RUNTIME_DIR"))
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
#endif
    // The atlas pages are read on threads of their own while SDL, the window and the audio
    // device open, which takes most of the time to the first frame and little of the cores.
    IMG_Init(IMG_INIT_PNG);
    AtlasIndex atlas = AtlasIndex::read(assets().dir());
    std::unique_ptr<PageReader> pages;
#ifndef __EMSCRIPTEN__  // a browser page's module has no threads
    if (!atlas.pageFiles.empty())
        pages = std::make_unique<PageReader>(atlas.pageFiles, PageReader::threadsForCores(SDL_GetCPUCount()));
#endif
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        error_ = SDL_GetError();
        return;
    }
    // SDL falls back to drivers that draw nowhere when no display is reachable;
    // those count as no display unless asked for by name.
    const char* driver = SDL_GetCurrentVideoDriver();
    const char* asked = SDL_getenv("SDL_VIDEODRIVER");
    if (driver && (!std::strcmp(driver, "offscreen") || !std::strcmp(driver, "dummy")) &&
        !(asked && !std::strcmp(asked, driver))) {
        error_ = "no X11 or Wayland display is reachable";
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return;
    }
    startupMark("SDL video");
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0)
        consoleLine(std::string("input: no game controller support: ") + SDL_GetError());
    if (!TTF_WasInit()) TTF_Init();

    int w = opts.windowW, h = opts.windowH;
    Uint32 flags = SDL_WINDOW_RESIZABLE;
    if (opts.fullscreen) {
        SDL_DisplayMode mode;
        if (SDL_GetDesktopDisplayMode(0, &mode) == 0) w = mode.w, h = mode.h;
        flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    } else {
        int dw = 0, dh = 0;
        if (parseSize(opts.display, dw, dh)) w = dw, h = dh;
        fitToDesktop(w, h);
    }
    startupMark("game controllers, image and font libraries");
    window_ = SDL_CreateWindow(opts.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h, flags);
    if (!window_) {
        error_ = SDL_GetError();
    } else {
        renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_TARGETTEXTURE);
        if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
        if (!renderer_) error_ = SDL_GetError();
    }
    if (!renderer_) return;
    startupMark("window and renderer");
    system_ = std::make_unique<SdlSystem>(opts_, window_);
    disk_.log = [this](const std::string& line) { system_->log(line); };
    disk_.date = [this] { return dateStamp(system_->date()); };
    audio_ = std::make_unique<AlAudio>(audioDevice);
    startupMark("audio device");
    canvas_ = std::make_unique<SdlCanvas>(renderer_);
    canvas_->useAtlas(std::move(atlas), std::move(pages));
    for (const auto& [name, f] : assets().fonts())
        if (!f.ttf.empty()) {
            dialogFontPath_ = f.ttf;
            break;
        }
    if (dialogFontPath_.empty()) dialogFontPath_ = kFallbackFont;
    dialogs_.setStyle(opts_.dialogStyle);
    for (int i = 0; i < SDL_NumJoysticks() && !pad_; ++i) openPad(i);
    SDL_StartTextInput();
    startupMark("canvas, dialogs, gamepad");
}

SdlPlatform::~SdlPlatform() {
    closePad();
    canvas_.reset();
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (window_) SDL_DestroyWindow(window_);
    audio_.reset();
    IMG_Quit();
    SDL_Quit();
}

void SdlPlatform::openPad(int deviceIndex) {
    if (pad_ || !SDL_IsGameController(deviceIndex)) return;
    pad_ = SDL_GameControllerOpen(deviceIndex);
    if (pad_) padId_ = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pad_));
}

void SdlPlatform::closePad() {
    if (pad_) SDL_GameControllerClose(pad_);
    pad_ = nullptr;
    padId_ = -1;
}

bool SdlPlatform::takeResized() {
    bool r = resized_;
    resized_ = false;
    return r;
}

void SdlPlatform::updateDialogFont() {
    int w = 1, h = 1;
    SDL_GetRendererOutputSize(renderer_, &w, &h);
    dialogs_.setFont(canvas_->ttf(dialogFontPath_, OverlayDialogs::fontPx(w, h)));
}

bool SdlPlatform::quitPending() {
    if (!quit_) {
        SDL_PumpEvents();
        quit_ = SDL_HasEvent(SDL_QUIT) == SDL_TRUE;
    }
    return quit_;
}

void SdlPlatform::pollInput(InputState& in) {
    in.pressed = in.released = false;
    in.keysPressed.clear();
    in.keysReleased.clear();
    in.padPressed.clear();
    in.padReleased.clear();
    in.typedThisFrame.clear();
    if (!renderer_) return;
    int outW = 1, outH = 1;
    SDL_GetRendererOutputSize(renderer_, &outW, &outH);
    updateDialogFont();
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        switch (e.type) {
        case SDL_QUIT:
            quit_ = true;
            continue;
        case SDL_WINDOWEVENT:
            if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) resized_ = true;
            if (e.window.event == SDL_WINDOWEVENT_LEAVE) mouseX_ = mouseY_ = -1;
            if (e.window.event == SDL_WINDOWEVENT_MINIMIZED || e.window.event == SDL_WINDOWEVENT_HIDDEN)
                wentToBackground_ = true;
            // Losing the focus pauses as a phone's call does, but only a focus the
            // window had: under a bare X server a window may never get one.
            if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) hadFocus_ = true;
            if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST && hadFocus_) wentToBackground_ = true;
            continue;
        case SDL_APP_WILLENTERBACKGROUND:
        case SDL_APP_DIDENTERBACKGROUND:
            wentToBackground_ = true;
            continue;
        case SDL_CONTROLLERDEVICEADDED:
            openPad(e.cdevice.which);
            continue;
        case SDL_CONTROLLERDEVICEREMOVED:
            if (e.cdevice.which == padId_) {
                closePad();
                for (int i = 0; i < SDL_NumJoysticks() && !pad_; ++i) openPad(i);
            }
            continue;
        case SDL_MOUSEMOTION:
            mouseX_ = e.motion.x;
            mouseY_ = e.motion.y;
            continue;
        default:
            break;
        }
        // Releases always reach the game, so nothing it holds stays stuck;
        // presses and typing go to an open dialog instead.
        if (e.type == SDL_MOUSEBUTTONUP && e.button.button == SDL_BUTTON_LEFT) {
            mouseX_ = e.button.x;
            mouseY_ = e.button.y;
            if (in.held) in.released = true;
            in.held = false;
            continue;
        }
        if (e.type == SDL_CONTROLLERBUTTONUP) {
            if (e.cbutton.which != padId_) continue;
            const int b = padButton(e.cbutton.button);
            if (b >= 0 && in.padDown.erase(b)) in.padReleased.insert(b);
            continue;
        }
        if (e.type == SDL_KEYUP) {
            int k = virtualKey(e.key.keysym.sym);
            if (k && in.keysDown.erase(k)) in.keysReleased.insert(k);
            continue;
        }
        if (dialogs_.active()) {
            dialogs_.handle(e, outW, outH);
            continue;
        }
        if (e.type == SDL_MOUSEBUTTONDOWN && e.button.button == SDL_BUTTON_LEFT) {
            mouseX_ = e.button.x;
            mouseY_ = e.button.y;
            in.held = in.pressed = true;
        } else if (e.type == SDL_KEYDOWN && !e.key.repeat) {
            if (int k = virtualKey(e.key.keysym.sym)) {
                in.keysDown.insert(k);
                in.keysPressed.insert(k);
            }
        } else if (e.type == SDL_CONTROLLERBUTTONDOWN && e.cbutton.which == padId_) {
            const int b = padButton(e.cbutton.button);
            if (b >= 0 && in.padDown.insert(b).second) in.padPressed.insert(b);
        } else if (e.type == SDL_TEXTINPUT) {
            in.typedThisFrame += e.text.text;
            in.lastChar = lastCharOf(e.text.text);
        }
    }
    if (dialogs_.active() || mouseX_ < 0) {
        in.pointerX = in.pointerY = kPointerAway;
    } else {
        canvas_->toRoom(mouseX_ + 0.5, mouseY_ + 0.5, in.pointerX, in.pointerY);
    }
    in.stickH = in.stickV = 0;
    if (pad_) {
        in.stickH = std::clamp(SDL_GameControllerGetAxis(pad_, SDL_CONTROLLER_AXIS_LEFTX) / kAxisMax, -1.0, 1.0);
        in.stickV = std::clamp(SDL_GameControllerGetAxis(pad_, SDL_CONTROLLER_AXIS_LEFTY) / kAxisMax, -1.0, 1.0);
    }
    in.background = wentToBackground_ || (SDL_GetWindowFlags(window_) & (SDL_WINDOW_MINIMIZED | SDL_WINDOW_HIDDEN)) != 0;
    wentToBackground_ = false;
}

void SdlPlatform::beginDraw() {
    if (canvas_) canvas_->beginFrame();
}

void SdlPlatform::endDraw() {
    if (!renderer_) return;
    canvas_->endFrame();
    int w = 1, h = 1;
    SDL_GetRendererOutputSize(renderer_, &w, &h);
    updateDialogFont();
    dialogs_.draw(renderer_, w, h);
    if (!capturePath_.empty()) {
        captureOk_ = false;
        SDL_Surface* shot = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
        if (shot && SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_ARGB8888, shot->pixels, shot->pitch) == 0) {
            // The window has no transparency: write it opaque.
            SDL_SetSurfaceBlendMode(shot, SDL_BLENDMODE_NONE);
            auto* px = static_cast<Uint32*>(shot->pixels);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) px[y * (shot->pitch / 4) + x] |= 0xFF000000u;
            captureOk_ = IMG_SavePNG(shot, capturePath_.c_str()) == 0;
        }
        if (!captureOk_) consoleLine("screenshot: cannot write " + capturePath_ + ": " + SDL_GetError());
        if (shot) SDL_FreeSurface(shot);
        capturePath_.clear();
    }
    if (!presented_ && startupLogOn()) startupMark("first frame drawn: " + canvas_->loadSummary());
    SDL_RenderPresent(renderer_);
    if (!presented_) {
        if (startupLogOn()) startupMark("first frame presented");
        canvas_->preloadAtlas();
    }
    presented_ = true;
    system_->framePresented();
}

}  // namespace gv::sdl
