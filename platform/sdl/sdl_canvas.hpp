// platform/sdl/sdl_canvas.hpp: the engine's Canvas on an SDL_Renderer: sprites,
// backgrounds, lines, rectangles, TTF and sprite-font text, off-screen images,
// the view mapped to the port and the port letterboxed into the output.
#pragma once
#include "engine/assets.hpp"
#include "engine/canvas.hpp"
#include "platform/sdl/page_reader.hpp"
#include <SDL.h>
#include <SDL_ttf.h>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace gv::sdl {

/// Where a port of portW x portH pixels lands in an output of outW x outH
/// pixels: scaled uniformly to fit and centred (black bars where the aspects differ).
struct PortFit {
    double scale = 1;        ///< output pixels per port pixel
    double offX = 0, offY = 0;  ///< top-left of the port in the output, pixels
};
PortFit fitPort(int portW, int portH, int outW, int outH);

/// An affine map from layer units to output pixels: out = off + scale * p.
struct LayerMap {
    double sx = 1, sy = 1, ox = 0, oy = 0;
    double toX(double x) const { return ox + sx * x; }
    double toY(double y) const { return oy + sy * y; }
};
/// The playfield through the view into the fitted port.
LayerMap roomMap(const View& v, const PortFit& fit);
/// The overlay's logical size stretched over the fitted port.
LayerMap overlayMap(const View& v, double overlayW, double overlayH, const PortFit& fit);

/// The build's atlas of an asset folder (its atlas.json): the pages' files and sizes, and where
/// each sprite frame's cut lies on them.
struct AtlasIndex {
    struct Cut {
        int page = 0, px = 0, py = 0, cx = 0, cy = 0, cw = 0, ch = 0;
    };
    std::vector<std::string> pageFiles;
    std::vector<std::pair<int, int>> pageSizes;  ///< pixels
    std::map<std::string, std::vector<Cut>> cuts;  ///< by sprite name, per frame
    /// Reads `dir`/atlas.json: empty without one (every frame is then its own file), and when
    /// it cannot be read (told on the console).
    static AtlasIndex read(const std::string& dir);
};

class SdlCanvas final : public Canvas {
public:
    explicit SdlCanvas(SDL_Renderer* renderer);
    ~SdlCanvas() override;
    SdlCanvas(const SdlCanvas&) = delete;
    SdlCanvas& operator=(const SdlCanvas&) = delete;

    /// Starts a frame: the screen is the target, cleared to the clear colour, drawing clipped to the port.
    void beginFrame();
    /// The colour the window shows where nothing is drawn (black unless set).
    void setBackdrop(Color c) override { clear_ = c; }
    /// Ends a frame's game drawing: the screen is the target, unclipped (for what goes over everything).
    void endFrame();
    /// Output pixel to room units through the letterbox, port and view.
    void toRoom(double px, double py, double& rx, double& ry) const;
    const View& view() const { return view_; }
    PortFit fit() const;
    /// A TTF font of the asset set opened at `size` pixels (the dialogs' text), or nullptr.
    TTF_Font* ttf(const std::string& path, int size);

    void setView(const View& view, double overlayW, double overlayH) override;
    void setLayer(Layer layer) override { layer_ = layer; }
    void sprite(const std::string& sprite, int frame, double x, double y, double xscale,
                double yscale, double angle, Color color, double alpha) override;
    void background(const std::string& sprite, double x, double y, double xscale, double yscale,
                    Color color, double alpha) override;
    void line(double x1, double y1, double x2, double y2, double width, Color color,
              double alpha) override;
    void rect(double x1, double y1, double x2, double y2, Color color, double alpha) override;
    void text(double x, double y, const std::string& text, Color color, double alpha) override;
    void text4(double x, double y, const std::string& text, Color c1, Color c2, Color c3, Color c4,
               double alpha) override;
    void textTransformed(double x, double y, const std::string& text, double xscale,
                         double yscale, double angle, Color color, double alpha) override;
    void setFont(const std::string& font) override { font_ = font; }
    void setAlign(HAlign h, VAlign v) override { halign_ = h; valign_ = v; }
    const std::string& font() const override { return font_; }
    int createSurface(int w, int h) override;
    void setTarget(int surface) override;
    void surface(int surface, double x, double y, double xscale, double yscale, Color color,
                 double alpha) override;
    void freeSurface(int surface) override;
    void spriteFromSurface(const std::string& name, int surface, int x, int y, int w, int h,
                           double ox, double oy) override;
    void deleteSprite(const std::string& name) override;

    /// Under the software renderer, turned sprites are drawn from images turned once, at angles
    /// rounded to kTurnStep degrees: SDL turns a textured quad pixel by pixel through a slow
    /// general path, while an upright image is a fast blit. An image is made the first time a
    /// sprite frame at its own size (a scale of 1 or -1) is asked for at an angle, and the second
    /// time for other scales (a size that changes every frame is drawn directly), and at most
    /// kTurnedMax images of kTurnedMaxPixels in all are kept, the
    /// least recently drawn given up first. The OpenGL renderer draws every quad as asked.
    static constexpr int kTurnStep = 1;
    static constexpr size_t kTurnedMax = 1024;
    static constexpr long kTurnedMaxPixels = 4L << 20;
    /// Turned images held now, and their pixels (for tests).
    size_t turnedCount() const { return turned_.size(); }
    long turnedPixels() const { return turnedPixels_; }

    /// What the canvas has read so far, for the start-up log: "12 images in 30.1 ms, 40 glyphs in 5.2 ms".
    std::string loadSummary() const;
    /// Hands the renderer the quads gathered since the last flush, as one call. Quads of one
    /// texture in a row go together, in their order: the picture is the one the calls one by
    /// one would draw. Every change of what the renderer draws with (target, clip, a texture's
    /// modes, a texture destroyed, a read of pixels, a draw that is not a quad) flushes first;
    /// so does a caller that draws on the renderer itself between the canvas's draws.
    void flush();
    /// Draws from `atlas`, whose pages `reader` (made for its pageFiles) is already reading:
    /// the window starts both before it opens, so that the pages are read while it does. Call
    /// before the first draw.
    void useAtlas(AtlasIndex atlas, std::unique_ptr<PageReader> reader);
    /// From now on the atlas pages read and not yet drawn from are made textures between
    /// frames, one at the start of each frame (reading those not yet read on threads of their
    /// own, when useAtlas gave none). The window calls it after its first frame, so that what
    /// comes after the splash finds its pages ready instead of waiting for their files, while
    /// the first frame waits for none but its own.
    void preloadAtlas();
    /// Atlas pages made textures so far, and in all.
    std::pair<int, int> atlasPages() const {
        int n = 0;
        for (SDL_Texture* t : pages_) n += t != nullptr;
        return {n, static_cast<int>(pages_.size())};
    }
    /// Renderer calls and quads handed to it since the canvas was made.
    std::pair<long, long> drawStats() const { return {batchCalls_, batchQuads_}; }

private:
    struct Pt { double x, y; };
    struct Glyph {
        SDL_Texture* tex = nullptr;
        int w = 0, h = 0;
        double xoff = 0;  ///< from the pen position to the texture's left edge, units
    };
    struct Surf {
        SDL_Texture* tex = nullptr;
        int w = 0, h = 0;
    };
    void clipToPort();
    /// The current layer's map (identity while a surface is the target).
    LayerMap layerMap() const;
    /// Draws a textured (or plain when tex is null) quad given in layer units,
    /// corners clockwise from top-left, with a colour per corner.
    /// Quads wholly outside the visible area are skipped; an axis-aligned one
    /// of one colour is cut to it, its texture coordinates following.
    void quad(SDL_Texture* tex, const SDL_FRect& uv, const Pt (&p)[4], const SDL_Color (&c)[4]);
    /// The area drawing reaches now: the clip rectangle, else the whole target, in pixels.
    SDL_Rect visibleArea() const;
    /// Where a sprite frame's pixels are: a texture, the part of it that holds them (texture
    /// coordinates), and the box of the frame that part shows (frame pixels). A frame from the
    /// atlas is its cut, which leaves out only pixels with no opacity; any other is its whole file.
    struct Part {
        SDL_Texture* tex = nullptr;
        SDL_FRect uv{0, 0, 1, 1};
        double fx = 0, fy = 0, fw = 0, fh = 0;
    };
    /// A sprite frame's part (its page or file loaded on first use); no texture when it has none.
    Part framePart(const SpriteInfo& s, int frame);
    /// The texture of a sprite frame's whole file (loaded on first use), or nullptr.
    SDL_Texture* frameTexture(const SpriteInfo& s, int frame);
    /// Reads the asset folder's atlas.json, once; without one every frame is its own file.
    void readAtlas();
    /// Makes atlas page i a texture from the reader's image or its file (when not yet read,
    /// now); false when it cannot be (told once).
    bool loadPage(size_t i);
    const Glyph* ttfGlyph(const FontInfo& f, std::uint32_t cp);
    /// First and last opaque column of a sprite-font glyph frame; first > last when empty.
    std::pair<int, int> columns(const SpriteInfo& s, int frame);
    const FontInfo* currentFont();
    /// Draws a sprite frame turned by a whole number of steps through the turned images;
    /// false when it must be drawn directly (not yet asked for twice, or no image could be made).
    bool drawTurned(const Part& part, const SpriteInfo& s, double x, double y, double xscale,
                    double yscale, int angle, const SDL_Color& c);
    /// Whether every pixel of a sprite's first frame is opaque (once per sprite: from its page
    /// when it is read, else from its file).
    bool opaque(const SpriteInfo& s);
    /// Whether a frame's cut is the whole frame (it has no clear margin to leave out).
    static bool wholeCut(const SpriteInfo& s, const AtlasIndex::Cut& c);
    /// Notes, for the sprites whose first frame lies whole on atlas page `page`, whether each
    /// of its pixels is opaque, from the page's image.
    void noteOpaqueCuts(size_t page, SDL_Surface* img);
    struct Turned;
    /// Cuts a new turned image to the pixels that show.
    void cropTurned(Turned& t);
    /// Gives up the turned images made from a texture about to be destroyed.
    void forgetTurned(SDL_Texture* tex);
    void drawText(double x, double y, const std::string& text, double xs, double ys, double angle,
                  const Color (&c)[4], double alpha);

    SDL_Renderer* r_;
    View view_;
    double overlayW_ = 640, overlayH_ = 1136;
    Layer layer_ = Layer::Room;
    int target_ = 0;
    int outW_ = 1, outH_ = 1;
    bool software_ = false;  ///< SDL's software renderer (slow to scale smoothly)
    int imagesRead_ = 0, glyphsMade_ = 0;  ///< for loadSummary()
    double imageMs_ = 0, glyphMs_ = 0;
    std::string font_;
    HAlign halign_ = HAlign::Left;
    VAlign valign_ = VAlign::Top;
    std::map<std::string, std::vector<SDL_Texture*>> frames_;  ///< by sprite name
    std::set<std::string> madeSprites_;                        ///< from surfaces
    std::map<std::string, std::vector<std::pair<int, int>>> columns_;
    std::map<std::pair<std::string, int>, TTF_Font*> ttfs_;  ///< by path and size
    std::map<std::pair<std::string, std::uint32_t>, Glyph> glyphs_;  ///< by font name
    std::map<int, Surf> surfaces_;
    int nextSurface_ = 1;
    SDL_Texture* batchTex_ = nullptr;  ///< the texture of the gathered quads
    std::vector<SDL_Vertex> batchVerts_;
    std::vector<int> batchIndices_;
    long batchCalls_ = 0, batchQuads_ = 0;  ///< for drawStats()
    std::set<std::string> warned_;
    Color clear_ = kBlack;

    /// A turned image's key: the source texture, the angle in steps, the sprite's scale and
    /// the layer's scale to pixels (the image is made in output pixels).
    struct TurnKey {
        const SDL_Texture* tex;
        float u, v;  ///< where on the texture the frame's part starts: an atlas page holds many
        int angle;
        float xs, ys, mx, my;
        bool operator<(const TurnKey& o) const {
            if (tex != o.tex) return std::less<const SDL_Texture*>()(tex, o.tex);
            if (u != o.u) return u < o.u;
            if (v != o.v) return v < o.v;
            if (angle != o.angle) return angle < o.angle;
            if (xs != o.xs) return xs < o.xs;
            if (ys != o.ys) return ys < o.ys;
            if (mx != o.mx) return mx < o.mx;
            return my < o.my;
        }
    };
    struct Turned {
        SDL_Texture* tex = nullptr;
        int dx = 0, dy = 0, w = 0, h = 0;  ///< the image's top-left from the origin, pixels, and its size
        std::list<TurnKey>::iterator use;  ///< its place in the order of use
    };
    std::map<TurnKey, Turned> turned_;
    std::list<TurnKey> turnedUse_;  ///< most recently drawn first
    std::set<TurnKey> askedOnce_;   ///< keys asked for once, not yet made
    long turnedPixels_ = 0;
    std::map<std::string, bool> opaque_;  ///< by sprite name
    bool atlasRead_ = false;
    AtlasIndex atlas_;
    std::vector<SDL_Texture*> pages_;  ///< loaded on first use, or between frames once read
    std::unique_ptr<PageReader> reader_;  ///< reading the pages, when started
    bool takeBetweenFrames_ = false;      ///< preloadAtlas() was called
    /// Makes a texture of one page the reader has read (the first frame's wait is over).
    void takeOneRead();
};

/// 0xRRGGBB and an opacity as an SDL colour.
SDL_Color toSdl(Color c, double alpha);

}  // namespace gv::sdl
