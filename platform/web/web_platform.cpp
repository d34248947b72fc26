// platform/web/web_platform.cpp: the desktop backend in a page, and what the page changes.
#include "platform/web/web_platform.hpp"
#include "platform/sdl/console.hpp"
#include <SDL.h>
#include <algorithm>

namespace gv::web {

bool WebSystem::networkConnected() { return page::online(); }

void WebSystem::openUrl(const std::string& url) {
    if (url.rfind("http://", 0) != 0 && url.rfind("https://", 0) != 0) {
        sdl::consoleLine("system: not opening '" + url + "': only web addresses are opened");
        return;
    }
    page::openInNewTab(url);
}

void WebObserver::fileWritten(const std::string&) { page::saveFiles(); }

WebPlatform::WebPlatform(sdl::Options opts) {
    // Keys are the canvas's, not the whole page's: the text entry elements take their own
    // typing (SDL would otherwise take it from them too and swallow their Backspace).
    SDL_SetHint(SDL_HINT_EMSCRIPTEN_KEYBOARD_ELEMENT, "#canvas");
    opts.windowW = std::max(1, page::viewportWidth());
    opts.windowH = std::max(1, page::viewportHeight());
    opts.display.clear();
    opts.fullscreen = false;
    sdl_ = std::make_unique<sdl::SdlPlatform>(opts, &http_);
    if (sdl_->ok()) system_ = std::make_unique<WebSystem>(sdl_->system());
}

WebPlatform::~WebPlatform() = default;

void WebPlatform::followViewport() {
    // The canvas is the page's whole viewport: a resize or a turn of the phone resizes the
    // window, which SDL reports as a size change, which the game's screen fit follows.
    const int w = std::max(1, page::viewportWidth()), h = std::max(1, page::viewportHeight());
    int cw = 0, ch = 0;
    SDL_GetWindowSize(sdl_->window(), &cw, &ch);
    if (w != cw || h != ch) SDL_SetWindowSize(sdl_->window(), w, h);
}

void WebPlatform::pollInput(InputState& in) {
    followViewport();
    sdl_->pollInput(in);  // Escape arrives as itself, which the engine hands on as Back
    // The browser's Back is the Back key, pressed and let go; the page keeps itself in the
    // history so that Back stays on it.
    for (int n = page::takeBacks(); n > 0; --n) {
        sdl::OverlayDialogs& ov = sdl_->overlay();
        if (ov.active()) ov.close(false);  // as Escape cancels a dialog
        else in.keysPressed.insert(vk::back), in.keysReleased.insert(vk::back);
    }
    syncEntry();
}

std::vector<page::EntryField> WebPlatform::entryFields() const {
    const sdl::OverlayDialogs& ov = sdl_->overlay();
    int w = 1, h = 1;
    SDL_GetRendererOutputSize(sdl_->renderer(), &w, &h);
    const sdl::OverlayDialogs::Layout L = ov.layout(w, h);
    std::vector<page::EntryField> out;
    for (int i = 0; i < ov.fieldCount() && i < static_cast<int>(L.fields.size()); ++i) {
        page::EntryField f;
        f.value = ov.field(i);
        f.secret = ov.kind() == sdl::OverlayDialogs::Kind::Login && i == 1;
        f.x = L.fields[i].x, f.y = L.fields[i].y, f.w = L.fields[i].w, f.h = L.fields[i].h;
        out.push_back(std::move(f));
    }
    return out;
}

void WebPlatform::syncEntry() {
    sdl::OverlayDialogs& ov = sdl_->overlay();
    // A dialog sent and waiting for its reply takes no typing: the page's elements go.
    const bool wantsText = ov.active() && ov.fieldCount() > 0 && !ov.waiting();
    if (!wantsText) {
        if (entryDialog_) page::entryClose();
        entryDialog_ = 0;
        return;
    }
    int w = 1, h = 1;
    SDL_GetRendererOutputSize(sdl_->renderer(), &w, &h);
    if (entryDialog_ != ov.openId()) {
        entryDialog_ = ov.openId();
        entryFocus_ = ov.focus();
        entryW_ = w, entryH_ = h;
        page::entryOpen(entryFields(), entryFocus_);
        return;
    }
    // What the elements hold is the fields' text; the focus follows whichever was last moved,
    // the element's (a tap on it) or the dialog's (a tap on a field the canvas drew, or Tab).
    for (int i = 0; i < ov.fieldCount(); ++i) ov.setField(i, page::entryValue(i));
    if (ov.focus() != entryFocus_) {
        entryFocus_ = ov.focus();
        page::entryFocus(entryFocus_);
    } else if (const int f = page::entryFocused(); f >= 0 && f != entryFocus_) {
        entryFocus_ = f;
        ov.setFocus(f);
    }
    if (w != entryW_ || h != entryH_) {
        entryW_ = w, entryH_ = h;
        page::entryPlace(entryFields());
    }
    if (const int action = page::entryTakeAction(); action != 0) {
        ov.close(action == 1);
        page::entryClose();
        entryDialog_ = 0;
    }
}

}  // namespace gv::web
