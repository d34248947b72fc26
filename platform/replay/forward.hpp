// platform/replay/forward.hpp: drawing and sound passed on to another backend, for the recorder
// and the player, which stand in front of one. Surfaces and sounds are named by the handles the
// game holds; a stand-in that gives the game handles of its own says which of the other
// backend's each one is (surfaceOf, soundOf).
#pragma once
#include "engine/platform.hpp"
#include <map>
#include <string>

namespace gv::replay {

class ForwardCanvas : public Canvas {
public:
    explicit ForwardCanvas(Canvas& inner) : inner_(inner) {}
    void setView(const View& view, double overlayW, double overlayH) override { inner_.setView(view, overlayW, overlayH); }
    void setLayer(Layer layer) override { inner_.setLayer(layer); }
    void setBackdrop(Color color) override { inner_.setBackdrop(color); }
    void sprite(const std::string& sprite, int frame, double x, double y, double xscale, double yscale, double angle,
                Color color, double alpha) override {
        inner_.sprite(sprite, frame, x, y, xscale, yscale, angle, color, alpha);
    }
    void background(const std::string& sprite, double x, double y, double xscale, double yscale, Color color,
                    double alpha) override {
        inner_.background(sprite, x, y, xscale, yscale, color, alpha);
    }
    void line(double x1, double y1, double x2, double y2, double width, Color color, double alpha) override {
        inner_.line(x1, y1, x2, y2, width, color, alpha);
    }
    void rect(double x1, double y1, double x2, double y2, Color color, double alpha) override {
        inner_.rect(x1, y1, x2, y2, color, alpha);
    }
    void text(double x, double y, const std::string& text, Color color, double alpha) override {
        inner_.text(x, y, text, color, alpha);
    }
    void text4(double x, double y, const std::string& text, Color c1, Color c2, Color c3, Color c4,
               double alpha) override {
        inner_.text4(x, y, text, c1, c2, c3, c4, alpha);
    }
    void textTransformed(double x, double y, const std::string& text, double xscale, double yscale, double angle,
                         Color color, double alpha) override {
        inner_.textTransformed(x, y, text, xscale, yscale, angle, color, alpha);
    }
    void setFont(const std::string& font) override { inner_.setFont(font); }
    void setAlign(HAlign h, VAlign v) override { inner_.setAlign(h, v); }
    const std::string& font() const override { return inner_.font(); }
    void setTarget(int surface) override { inner_.setTarget(surface == 0 ? 0 : surfaceOf(surface)); }
    void surface(int surface, double x, double y, double xscale, double yscale, Color color, double alpha) override {
        inner_.surface(surfaceOf(surface), x, y, xscale, yscale, color, alpha);
    }
    void freeSurface(int surface) override { inner_.freeSurface(surfaceOf(surface)); }
    void spriteFromSurface(const std::string& name, int surface, int x, int y, int w, int h, double ox,
                           double oy) override {
        inner_.spriteFromSurface(name, surfaceOf(surface), x, y, w, h, ox, oy);
    }
    void deleteSprite(const std::string& name) override { inner_.deleteSprite(name); }

protected:
    /// The other backend's surface for a handle the game holds.
    virtual int surfaceOf(int handle) { return handle; }
    Canvas& inner_;
};

class ForwardAudio : public Audio {
public:
    explicit ForwardAudio(Audio& inner) : inner_(inner) {}
    void setGain(SoundId id, double gain) override { inner_.setGain(soundOf(id), gain); }
    void stop(const std::string& cue) override { inner_.stop(cue); }
    void stopAll() override { inner_.stopAll(); }
    void pauseAll() override { inner_.pauseAll(); }
    void resumeAll() override { inner_.resumeAll(); }
    void listener(double x, double y, double z, double fx, double fy, double fz, double ux, double uy,
                  double uz) override {
        inner_.listener(x, y, z, fx, fy, fz, ux, uy, uz);
    }

protected:
    /// The other backend's sound for a handle the game holds.
    virtual SoundId soundOf(SoundId handle) { return handle; }
    Audio& inner_;
};

/// Handles given to the game, each standing for one of the other backend's.
template <class H> class HandleMap {
public:
    void bind(H mine, H theirs) { map_[mine] = theirs; }
    H of(H mine) const {
        auto it = map_.find(mine);
        return it == map_.end() ? H{-1} : it->second;
    }

private:
    std::map<H, H> map_;
};

/// A backend in front of another one: the game's Http, Dialogs, System and protected-file calls
/// come to it, and the calls that only tell the backend something go on unchanged unless the
/// stand-in overrides them. Drawing and sound are the stand-in's own canvas() and audio().
class ForwardPlatform : public Platform, protected Http, protected Dialogs, protected System, protected KvStore {
public:
    explicit ForwardPlatform(Platform& inner) : inner_(inner) {}
    ForwardPlatform(const ForwardPlatform&) = delete;
    ForwardPlatform& operator=(const ForwardPlatform&) = delete;

    // ---- Platform ----
    Http& http() override { return *this; }
    Dialogs& dialogs() override { return *this; }
    System& system() override { return *this; }
    KvStore& files() override { return *this; }
    void beginDraw() override { inner_.beginDraw(); }
    void endDraw() override { inner_.endDraw(); }

    // ---- System: what only tells the backend something ----
    void log(const std::string& line) override { sys().log(line); }
    void openUrl(const std::string& url) override { sys().openUrl(url); }
    void setTileTitle(const std::string& text) override { sys().setTileTitle(text); }
    void setWindowSize(int w, int h) override { sys().setWindowSize(w, h); }
    void particlesEmitted(const std::string& type, int n, double x, double y) override {
        sys().particlesEmitted(type, n, x, y);
    }
    void roomEntered(const std::string& name) override { sys().roomEntered(name); }
    void fileWritten(const std::string& name) override { sys().fileWritten(name); }
    void secretEntry(bool on) override { sys().secretEntry(on); }

protected:
    System& sys() { return inner_.system(); }
    Platform& inner_;
};

}  // namespace gv::replay
