// platform/web/web_platform.hpp: the game in a browser page: the desktop backend drawing on
// the page's canvas and playing through emscripten's OpenAL, with the page's own parts in
// place of the desktop's: fetch for HTTP, navigator.onLine, new tabs, the saved files copied
// to IndexedDB, the browser's Back as the Back key, the page's input elements for
// the text dialogs, and the canvas following the page's size.
#pragma once
#include "engine/platform.hpp"
#include "platform/sdl/sdl_platform.hpp"
#include "platform/web/fetch_http.hpp"
#include "platform/web/page.hpp"
#include <memory>
#include <string>
#include <vector>

namespace gv::web {

/// The system facts of the desktop backend, but the network, new pages and written files as a
/// page has them.
class WebSystem final : public System {
public:
    explicit WebSystem(System& inner) : inner_(inner) {}
    int displayWidth() override { return inner_.displayWidth(); }
    int displayHeight() override { return inner_.displayHeight(); }
    int platformCode() override { return inner_.platformCode(); }
    bool networkConnected() override;
    Date date() override { return inner_.date(); }
    /// The desktop's, drawn in a page from the browser's crypto.getRandomValues.
    std::string guestKey() override { return inner_.guestKey(); }
    double fpsReal() override { return inner_.fpsReal(); }
    void log(const std::string& line) override { inner_.log(line); }
    void openUrl(const std::string& url) override;
    void setTileTitle(const std::string& text) override { inner_.setTileTitle(text); }
    /// A page's canvas is the page's size, whatever the game asks.
    void setWindowSize(int, int) override {}

private:
    System& inner_;
};

/// A page keeps its data folder in IndexedDB: each protected file written is copied there.
class WebObserver final : public Observer {
public:
    void fileWritten(const std::string& name) override;
};

class WebPlatform final : public Platform {
public:
    /// Opens the canvas (the desktop backend's window) at the page's size. Check ok().
    explicit WebPlatform(sdl::Options opts);
    ~WebPlatform() override;

    bool ok() const { return sdl_ && sdl_->ok(); }
    const std::string& error() const { return sdl_->error(); }

    Canvas& canvas() override { return sdl_->canvas(); }
    Audio& audio() override { return sdl_->audio(); }
    Http& http() override { return http_; }
    Dialogs& dialogs() override { return sdl_->dialogs(); }
    System& system() override { return *system_; }
    KvStore& files() override { return sdl_->files(); }
    Observer& observer() override { return observer_; }
    void pollInput(InputState& in) override;
    void beginDraw() override { sdl_->beginDraw(); }
    void endDraw() override { sdl_->endDraw(); }

    /// Whether the canvas changed size since the last call.
    bool takeResized() { return sdl_->takeResized(); }
    sdl::SdlPlatform& sdl() { return *sdl_; }

private:
    void followViewport();
    void syncEntry();
    std::vector<page::EntryField> entryFields() const;

    std::unique_ptr<sdl::SdlPlatform> sdl_;
    FetchHttp http_;
    std::unique_ptr<WebSystem> system_;
    WebObserver observer_;
    int entryDialog_ = 0;  ///< the dialog the entry elements are open for, 0 for none
    int entryFocus_ = 0;
    int entryW_ = 0, entryH_ = 0;
};

}  // namespace gv::web
