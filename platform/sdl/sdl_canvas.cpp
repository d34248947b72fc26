// platform/sdl/sdl_canvas.cpp: turning the engine's draw calls into SDL_Renderer
// geometry; text laid out with the engine's shared font metrics.
#include "platform/sdl/sdl_canvas.hpp"
#include "engine/startup.hpp"
#include "engine/units.hpp"
#include "platform/sdl/console.hpp"
#include <SDL_image.h>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>

namespace gv::sdl {

namespace {
/// Characters that break a line of text.
bool isBreak(std::uint32_t cp) { return cp == '#' || cp == '\n'; }

// Starts with one empty line, so empty text gives one line and a trailing break gives an empty
// last one. A carriage return is dropped without breaking, so "a\r\nb" gives two lines, "a" and
// "b".
std::vector<std::vector<std::uint32_t>> splitLines(const std::string& text) {
    std::vector<std::vector<std::uint32_t>> lines(1);
    for (std::uint32_t cp : utf8Decode(text)) {
        if (isBreak(cp)) lines.emplace_back();
        else if (cp != '\r') lines.back().push_back(cp);
    }
    return lines;
}

// Turns one line's code points back into UTF-8, because the assets measure strings and not code
// points. The number of bytes follows from the size of the code point: 0xE9 needs two, 0xC0 | 3
// and 0x80 | 0x29, which is C3 A9.
std::string encode(const std::vector<std::uint32_t>& cps) {
    std::string s;
    for (std::uint32_t c : cps) {
        if (c < 0x80) s += static_cast<char>(c);
        else if (c < 0x800) { s += static_cast<char>(0xC0 | (c >> 6)); s += static_cast<char>(0x80 | (c & 0x3F)); }
        else if (c < 0x10000) {
            s += static_cast<char>(0xE0 | (c >> 12)); s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            s += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            s += static_cast<char>(0xF0 | (c >> 18)); s += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            s += static_cast<char>(0x80 | ((c >> 6) & 0x3F)); s += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return s;
}

// Blends the four channels separately; t is expected within 0 to 1, which drawText ensures by
// clamping. The bytes are promoted to int before the subtraction, so a falling channel works too:
// 200 towards 100 at 0.25 gives 175.
SDL_Color lerp(const SDL_Color& a, const SDL_Color& b, double t) {
    auto m = [t](Uint8 x, Uint8 y) { return static_cast<Uint8>(std::lround(x + (y - x) * t)); };
    return {m(a.r, b.r), m(a.g, b.g), m(a.b, b.b), m(a.a, b.a)};
}
}  // namespace

// Unpacks red, green and blue from the high, middle and low bytes of the low 24 bits; opacity is
// separate. It is clamped before scaling so that the cast to a byte can't wrap: 0.5 becomes 128,
// and 1.7 becomes 255.
SDL_Color toSdl(Color c, double alpha) {
    return {static_cast<Uint8>((c >> 16) & 0xFF), static_cast<Uint8>((c >> 8) & 0xFF),
            static_cast<Uint8>(c & 0xFF), static_cast<Uint8>(std::lround(std::clamp(alpha, 0.0, 1.0) * 255))};
}

// Takes the smaller of the two ratios so that the whole port fits, and centres it in what is left.
// A 320x240 port in a 1920x1080 output has ratios 6 and 4.5, so it is drawn at 4.5, 1440 wide,
// with offX 240 and offY 0. A size of zero or less returns the default fit, which avoids dividing
// by it.
PortFit fitPort(int portW, int portH, int outW, int outH) {
    PortFit f;
    if (portW <= 0 || portH <= 0 || outW <= 0 || outH <= 0) return f;
    f.scale = std::min(static_cast<double>(outW) / portW, static_cast<double>(outH) / portH);
    f.offX = (outW - portW * f.scale) / 2;
    f.offY = (outH - portH * f.scale) / 2;
    return f;
}

// Maps room coordinates to output pixels so that the view's top left corner lands on the port's.
// With v.x 100, v.w 320, portW 640 and a fit scale of 1.5, sx is 3 and ox is offX - 300, so room x
// 100 falls on offX. An empty view gets the default map.
LayerMap roomMap(const View& v, const PortFit& fit) {
    LayerMap m;
    if (v.w <= 0 || v.h <= 0) return m;
    m.sx = fit.scale * v.portW / v.w;
    m.sy = fit.scale * v.portH / v.h;
    m.ox = fit.offX - v.x * m.sx;
    m.oy = fit.offY - v.y * m.sy;
    return m;
}

// Stretches the overlay's own size over the same port as the room. The view's position is left out
// on purpose of the offsets, so what is drawn on this layer stays put while the view moves.
LayerMap overlayMap(const View& v, double overlayW, double overlayH, const PortFit& fit) {
    LayerMap m;
    if (overlayW <= 0 || overlayH <= 0) return m;
    m.sx = fit.scale * v.portW / overlayW;
    m.sy = fit.scale * v.portH / overlayH;
    m.ox = fit.offX;
    m.oy = fit.offY;
    return m;
}

// Notes whether SDL draws in software, which decides how sprite() turns images and how
// background() scales them. The renderer's blend mode is what geometry without a texture uses, so
// line() and rect() depend on it for their opacity. The output size is read now so that fit() has
// one before the first frame.
SdlCanvas::SdlCanvas(SDL_Renderer* renderer) : r_(renderer) {
    SDL_RendererInfo info;
    software_ = SDL_GetRendererInfo(r_, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE) != 0;
    SDL_SetRenderDrawBlendMode(r_, SDL_BLENDMODE_BLEND);
    if (!TTF_WasInit()) TTF_Init();
    SDL_GetRendererOutputSize(r_, &outW_, &outH_);
}

// The renderer must still exist here, as the textures belong to it. Quads still waiting in the
// batch are dropped, not drawn.
SdlCanvas::~SdlCanvas() {
    // Joins the reading threads first and frees the page images nobody took.
    reader_.reset();
    for (auto& [key, t] : turned_) SDL_DestroyTexture(t.tex);
    for (auto& [name, texs] : frames_)
        for (SDL_Texture* t : texs)
            if (t) SDL_DestroyTexture(t);
    for (auto& [key, g] : glyphs_)
        if (g.tex) SDL_DestroyTexture(g.tex);
    for (auto& [id, s] : surfaces_) SDL_DestroyTexture(s.tex);
    for (SDL_Texture* t : pages_)
        if (t) SDL_DestroyTexture(t);
    for (auto& [key, f] : ttfs_)
        if (f) TTF_CloseFont(f);
    // The assets outlive these textures, and a made sprite has no image file from which it could
    // be loaded again, so its entry goes too.
    for (const auto& name : madeSprites_) assets().removeSprite(name);
}

PortFit SdlCanvas::fit() const { return fitPort(view_.portW, view_.portH, outW_, outH_); }

// Draws what is left of the last batch, then brings the renderer back to a known state: the screen
// as target, the whole output cleared (the bars beside the port included) and the clip set to the
// port. A page read in the background is uploaded here, before this frame's drawing begins.
void SdlCanvas::beginFrame() {
    flush();
    if (takeBetweenFrames_ && reader_) takeOneRead();
    target_ = 0;
    SDL_SetRenderTarget(r_, nullptr);
    // Read again each frame so that a resized window is fitted at once. It has to follow the reset
    // of the target, because SDL reports the size of a bound target texture instead of the
    // window's.
    SDL_GetRendererOutputSize(r_, &outW_, &outH_);
    SDL_RenderSetClipRect(r_, nullptr);
    SDL_SetRenderDrawColor(r_, (clear_ >> 16) & 0xFF, (clear_ >> 8) & 0xFF, clear_ & 0xFF, 255);
    SDL_RenderClear(r_);
    clipToPort();
}

// Limits drawing to the port, so nothing of the room spills into the bars. The clip applies when a
// batch is handed over, not when a quad is added, hence the flush before it changes. It works from
// view_ and the output size, so both must be up to date.
void SdlCanvas::clipToPort() {
    flush();
    PortFit f = fit();
    SDL_Rect clip{static_cast<int>(std::lround(f.offX)), static_cast<int>(std::lround(f.offY)),
                  static_cast<int>(std::lround(view_.portW * f.scale)),
                  static_cast<int>(std::lround(view_.portH * f.scale))};
    SDL_RenderSetClipRect(r_, &clip);
}

// Hands over the last batch and leaves the renderer on the screen without a clip. It does not
// present the frame; that is left to the caller.
void SdlCanvas::endFrame() {
    flush();
    target_ = 0;
    SDL_SetRenderTarget(r_, nullptr);
    SDL_RenderSetClipRect(r_, nullptr);
}

// The inverse of roomMap, whatever layer or target is current: it takes output pixels, a pointer's
// position for instance. With sx 3 and ox -60, pixel 540 is room x (540 + 60) / 3 = 200.
void SdlCanvas::toRoom(double px, double py, double& rx, double& ry) const {
    LayerMap m = roomMap(view_, fit());
    rx = (px - m.ox) / m.sx;
    ry = (py - m.oy) / m.sy;
}

// Quads already batched hold output pixels, so they keep the old view, but they must be drawn
// under the old clip; hence the flush. While a surface is the target the clip is left alone, and
// setTarget(0) sets it from the new view on the way back.
void SdlCanvas::setView(const View& view, double overlayW, double overlayH) {
    flush();
    view_ = view;
    overlayW_ = overlayW;
    overlayH_ = overlayH;
    if (target_ == 0) clipToPort();
}

// A surface is drawn with the default map whatever layer is chosen, as neither the view nor the
// window's fit applies to it.
LayerMap SdlCanvas::layerMap() const {
    if (target_ != 0) return {};
    if (layer_ == Layer::Overlay) return overlayMap(view_, overlayW_, overlayH_, fit());
    return roomMap(view_, fit());
}

// The area, in pixels of the current target, that drawing can reach: the clip when there is one,
// else the whole target. quad() culls and cuts against it, so it has to be asked of the renderer
// at that moment.
SDL_Rect SdlCanvas::visibleArea() const {
    SDL_Rect vis{0, 0, 0, 0};
    if (SDL_RenderIsClipEnabled(r_)) {
        SDL_RenderGetClipRect(r_, &vis);
        return vis;
    }
    if (SDL_Texture* t = SDL_GetRenderTarget(r_)) SDL_QueryTexture(t, nullptr, nullptr, &vis.w, &vis.h);
    else SDL_GetRendererOutputSize(r_, &vis.w, &vis.h);
    return vis;
}

// The one way into the batch for sprites, text, shapes and surfaces. Corners come in the order top
// left, top right, bottom right, bottom left, before any turning or mirroring, and colours match
// them by index. They are mapped to target pixels here, dropped if out of sight, cut if far too
// large, and stored until flush().
void SdlCanvas::quad(SDL_Texture* tex, const SDL_FRect& uv, const Pt (&p)[4], const SDL_Color (&c)[4]) {
    LayerMap m = layerMap();
    double px[4], py[4];
    for (int i = 0; i < 4; ++i) px[i] = m.toX(p[i].x), py[i] = m.toY(p[i].y);
    double u[4] = {uv.x, uv.x + uv.w, uv.x + uv.w, uv.x};
    double v[4] = {uv.y, uv.y, uv.y + uv.h, uv.y + uv.h};
    // What the renderer is handed stays within the visible area (and a pixel
    // or two round it): a renderer may allocate for the whole destination of a
    // quad, and a stretched background can be a hundred thousand pixels wide.
    const SDL_Rect vis = visibleArea();
    const double kMargin = 2;
    const double left = vis.x - kMargin, right = vis.x + vis.w + kMargin;
    const double top = vis.y - kMargin, bottom = vis.y + vis.h + kMargin;
    const auto [minX, maxX] = std::minmax({px[0], px[1], px[2], px[3]});
    const auto [minY, maxY] = std::minmax({py[0], py[1], py[2], py[3]});
    // Written as a negated "is visible" because comparisons with NaN are false: a NaN bound then
    // leads to the return instead of passing a test for being outside.
    if (!(maxX >= left && minX <= right && maxY >= top && minY <= bottom)) return;  // off-screen (or not finite)
    // Exact comparison is enough, since unturned corners are computed from the same values. The
    // two inequalities keep the divisions by x1 - x0 and y1 - y0 below from being by zero.
    const bool axisAligned = px[0] == px[3] && px[1] == px[2] && py[0] == py[1] && py[2] == py[3] &&
                             px[0] != px[1] && py[0] != py[3];
    // A quad with differing corner colours is not cut: its colours would have to be worked out
    // anew at the new corners, and only the texture coordinates are.
    const bool oneColour = std::memcmp(&c[0], &c[1], sizeof c[0]) == 0 && std::memcmp(&c[0], &c[2], sizeof c[0]) == 0 &&
                           std::memcmp(&c[0], &c[3], sizeof c[0]) == 0;
    if (axisAligned && oneColour && (minX < left || maxX > right || minY < top || maxY > bottom)) {
        // Cut the quad to the area; texture coordinates follow linearly (a
        // mirrored quad, right edge left of its left edge, cuts the same way).
        const double x0 = px[0], x1 = px[1], y0 = py[0], y1 = py[3];
        const double u0 = u[0], u1 = u[1], v0 = v[0], v1 = v[3];
        const double cx0 = std::clamp(x0, left, right), cx1 = std::clamp(x1, left, right);
        const double cy0 = std::clamp(y0, top, bottom), cy1 = std::clamp(y1, top, bottom);
        // With an area from 0 to 800 the limits are -2 and 802. A quad from -1000 to 3000 with u
        // from 0 to 1 keeps u from 998 / 4000 = 0.2495 to 1802 / 4000 = 0.4505, so the picture
        // stays where it was while the quad shrinks to 804 pixels.
        const double cu0 = u0 + (cx0 - x0) / (x1 - x0) * (u1 - u0), cu1 = u0 + (cx1 - x0) / (x1 - x0) * (u1 - u0);
        const double cv0 = v0 + (cy0 - y0) / (y1 - y0) * (v1 - v0), cv1 = v0 + (cy1 - y0) / (y1 - y0) * (v1 - v0);
        px[0] = px[3] = cx0, px[1] = px[2] = cx1;
        py[0] = py[1] = cy0, py[2] = py[3] = cy1;
        u[0] = u[3] = cu0, u[1] = u[2] = cu1;
        v[0] = v[1] = cv0, v[2] = v[3] = cv1;
    }
    // A batch has a single texture, so a change of texture closes it. Quads are not reordered to
    // save batches, because later ones must cover earlier ones. A null texture, for plain shapes,
    // counts as a texture of its own.
    if (tex != batchTex_) flush();
    batchTex_ = tex;
    const int base = static_cast<int>(batchVerts_.size());
    for (int i = 0; i < 4; ++i) {
        SDL_Vertex vert;
        vert.position = {static_cast<float>(px[i]), static_cast<float>(py[i])};
        vert.color = c[i];
        vert.tex_coord = {static_cast<float>(u[i]), static_cast<float>(v[i])};
        batchVerts_.push_back(vert);
    }
    // Two triangles sharing the diagonal from corner 0 to corner 2. The indices count from the
    // start of the batch: the third quad has base 8 and adds 8, 9, 10, 8, 10, 11.
    for (int k : {0, 1, 2, 0, 2, 3}) batchIndices_.push_back(base + k);
}

// Hands the waiting quads to SDL in one call. It must run before anything that call depends on
// changes: the target, the clip, a batched texture's blend or scale mode, or the texture's
// existence. That is why so many methods here begin with it. An empty batch costs nothing and
// isn't counted.
void SdlCanvas::flush() {
    if (batchVerts_.empty()) return;
    SDL_RenderGeometry(r_, batchTex_, batchVerts_.data(), static_cast<int>(batchVerts_.size()), batchIndices_.data(),
                       static_cast<int>(batchIndices_.size()));
    ++batchCalls_;
    batchQuads_ += static_cast<long>(batchVerts_.size() / 4);
    batchVerts_.clear();
    batchIndices_.clear();
    batchTex_ = nullptr;
}

// The texture of a frame stored as a file of its own. The first request for a sprite loads all its
// frames; a frame that fails stays null and isn't tried again, as the list is no longer empty. A
// made sprite's list was filled by spriteFromSurface, so no file is read for it.
SDL_Texture* SdlCanvas::frameTexture(const SpriteInfo& s, int frame) {
    int n = s.frames();
    if (n <= 0) return nullptr;
    // Wraps any frame number into 0 to n - 1. The % of a negative number is negative in C++, hence
    // the added n: with 4 frames, -1 gives -1 + 4 = 3.
    frame = ((frame % n) + n) % n;
    auto& texs = frames_[s.name];
    if (texs.empty()) {
        const double t0 = startupMs();
        texs.assign(n, nullptr);
        for (int i = 0; i < n; ++i) {
            texs[i] = IMG_LoadTexture(r_, s.files[i].c_str());
            if (!texs[i]) {
                if (warned_.insert("img:" + s.files[i]).second)
                    consoleLine("canvas: cannot load " + s.files[i] + ": " + IMG_GetError());
                continue;
            }
            SDL_SetTextureBlendMode(texs[i], SDL_BLENDMODE_BLEND);
        }
        imagesRead_ += n;
        imageMs_ += startupMs() - t0;
    }
    return frame < static_cast<int>(texs.size()) ? texs[frame] : nullptr;
}

// Reads the list of pages (file and size) and, by sprite name, one cut of seven integers per
// frame. No folder or no atlas.json gives an empty index without a message, and framePart then
// draws from whole frames.
AtlasIndex AtlasIndex::read(const std::string& dir) {
    AtlasIndex a;
    if (dir.empty()) return a;
    std::ifstream in(dir + "/atlas.json");
    if (!in) return a;  // an asset folder of whole frames only
    nlohmann::json j;
    try {
        in >> j;
        for (const auto& p : j.at("pages")) {
            a.pageFiles.push_back(dir + "/" + p.at("file").get<std::string>());
            a.pageSizes.emplace_back(p.at("size").at(0).get<int>(), p.at("size").at(1).get<int>());
        }
        for (const auto& [name, list] : j.at("frames").items()) {
            std::vector<Cut> cuts;
            for (const auto& c : list)
                cuts.push_back({c.at(0).get<int>(), c.at(1).get<int>(), c.at(2).get<int>(), c.at(3).get<int>(),
                                c.at(4).get<int>(), c.at(5).get<int>(), c.at(6).get<int>()});
            a.cuts[name] = std::move(cuts);
        }
    } catch (const std::exception& e) {
        // A new empty index is returned, not the one being filled: an error halfway would
        // otherwise leave some pages and cuts without the rest.
        consoleLine(std::string("canvas: the atlas cannot be read, drawing whole frames: ") + e.what());
        return {};
    }
    return a;
}

// Marks the atlas as read before looking, so a folder without one is not searched again at each
// draw. No page image is loaded yet; pages_ gets one null per file and loadPage fills it.
void SdlCanvas::readAtlas() {
    atlasRead_ = true;
    atlas_ = AtlasIndex::read(assets().dir());
    pages_.assign(atlas_.pageFiles.size(), nullptr);
}

// Replaces the atlas with one read elsewhere, along with the reader that may already be loading
// its pages.
void SdlCanvas::useAtlas(AtlasIndex atlas, std::unique_ptr<PageReader> reader) {
    flush();
    for (SDL_Texture* t : pages_)
        if (t) {
            // Turned images are found by the address of their source texture, and a later texture
            // could get the same address, so they must go before it is destroyed.
            forgetTurned(t);
            SDL_DestroyTexture(t);
        }
    // The old reader numbers the old atlas's pages, so it can't be kept beside the new index.
    reader_.reset();
    atlasRead_ = true;
    atlas_ = std::move(atlas);
    pages_.assign(atlas_.pageFiles.size(), nullptr);
    // Page i is taken from the reader as file i, so the two must agree in number. A reader of
    // another size is dropped, and the pages are then loaded straight from their files.
    if (reader && reader->size() == atlas_.pageFiles.size()) reader_ = std::move(reader);
}

// Has the pages read ahead, so that the first draw from one need not wait for its file. It may
// follow useAtlas: the flag then makes beginFrame take from the reader already there, and no
// second one is started.
void SdlCanvas::preloadAtlas() {
    if (!atlasRead_) readAtlas();
    takeBetweenFrames_ = true;
#ifndef __EMSCRIPTEN__  // a browser page's module has no threads: its pages load on first use
    if (reader_ || atlas_.pageFiles.empty()) return;
    std::vector<std::string> files = atlas_.pageFiles;
    // The name of a page already made is emptied, not removed, so that the other files keep the
    // index of their page.
    for (size_t i = 0; i < files.size(); ++i)
        if (pages_[i]) files[i].clear();  // made already
    reader_ = std::make_unique<PageReader>(std::move(files), 1);
#endif
}

// Uploads at most one page that a thread has finished, without waiting for one still being read.
// Textures are made here, on the canvas's side, as the reader's threads deal in surfaces alone.
void SdlCanvas::takeOneRead() {
    for (size_t i = 0; i < pages_.size(); ++i) {
        if (pages_[i]) continue;
        SDL_Surface* img = reader_->takeIfRead(i);
        if (!img) continue;
        const double t0 = startupMs();
        // Has to come before the surface is freed: this is when the page's pixels are at hand in
        // ordinary memory.
        noteOpaqueCuts(i, img);
        pages_[i] = SDL_CreateTextureFromSurface(r_, img);
        if (pages_[i]) SDL_SetTextureBlendMode(pages_[i], SDL_BLENDMODE_BLEND);
        SDL_FreeSurface(img);
        imageMs_ += startupMs() - t0;
        return;  // one a frame: a page's upload is a few milliseconds
    }
}

// Whether a cut holds its entire frame, with no margin trimmed away.
bool SdlCanvas::wholeCut(const SpriteInfo& s, const AtlasIndex::Cut& c) {
    return c.cx == 0 && c.cy == 0 && c.cw == s.width && c.ch == s.height;
}

// Records for background() which sprites on this page have a fully opaque first frame; frame 0 is
// the one it draws. Made sprites are passed over, since they hide an atlas entry of the same name.
void SdlCanvas::noteOpaqueCuts(size_t page, SDL_Surface* img) {
    SDL_Surface* argb = nullptr;
    for (const auto& [name, cuts] : atlas_.cuts) {
        const SpriteInfo* s = assets().sprite(name);
        if (!s || cuts.empty() || cuts[0].page != static_cast<int>(page) || !wholeCut(*s, cuts[0]) ||
            madeSprites_.count(name))
            continue;
        // Converted when the first candidate turns up, so a page without one costs no copy. If it
        // fails, nothing is recorded and opaque() finds out from the sprite's own file.
        if (!argb && !(argb = SDL_ConvertSurfaceFormat(img, SDL_PIXELFORMAT_ARGB8888, 0))) return;
        const AtlasIndex::Cut& c = cuts[0];
        // A cut that reaches outside the page counts as not opaque, and its pixels are not read.
        bool all = c.px >= 0 && c.py >= 0 && c.px + c.cw <= argb->w && c.py + c.ch <= argb->h;
        for (int y = 0; y < c.ch && all; ++y) {
            // Rows are found through pitch, as SDL may pad them. In ARGB8888 the opacity is the
            // top byte of each 32-bit value.
            auto* row = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(argb->pixels) + (c.py + y) * argb->pitch);
            for (int x = 0; x < c.cw && all; ++x) all = (row[c.px + x] >> 24) == 0xFF;
        }
        opaque_[name] = all;
    }
    if (argb) SDL_FreeSurface(argb);
}

// Makes page i's texture on first use and returns whether there is one. With a reader, take()
// hands over the image, waits for the thread that is reading it, or reads it here; without one,
// the file is loaded directly.
bool SdlCanvas::loadPage(size_t i) {
    SDL_Texture*& page = pages_[i];
    const std::string& file = atlas_.pageFiles[i];
    if (page) return true;
    // The warning doubles as the memory of a failure: without this check a missing page would be
    // looked for again at each draw.
    if (warned_.count("img:" + file)) return false;
    const double t0 = startupMs();
    std::string why;
    SDL_Surface* img = nullptr;
    if (reader_) img = reader_->take(i, &why);
    else if (!(img = IMG_Load(file.c_str()))) why = IMG_GetError();
    if (img) {
        noteOpaqueCuts(i, img);
        page = SDL_CreateTextureFromSurface(r_, img);
        if (!page) why = SDL_GetError();
        SDL_FreeSurface(img);
    }
    if (page) SDL_SetTextureBlendMode(page, SDL_BLENDMODE_BLEND);
    else if (warned_.insert("img:" + file).second) consoleLine("canvas: cannot load " + file + ": " + why);
    ++imagesRead_;
    imageMs_ += startupMs() - t0;
    return page != nullptr;
}

// Finds where a frame's pixels are: a texture, the area of it to use (uv), and the rectangle of
// the frame that area covers (fx, fy, fw, fh). A trimmed frame has a smaller rectangle: a 40 pixel
// wide cut at cx 12 of a 64 pixel frame covers 12 to 52, and callers place it by that. A null
// texture means there is nothing to draw.
SdlCanvas::Part SdlCanvas::framePart(const SpriteInfo& s, int frame) {
    Part part;
    const int n = s.frames();
    if (n <= 0) return part;
    frame = ((frame % n) + n) % n;
    if (!atlasRead_) readAtlas();
    // A made sprite may share its name with an atlas entry; treating it as not found sends it to
    // its own texture.
    auto it = madeSprites_.count(s.name) ? atlas_.cuts.end() : atlas_.cuts.find(s.name);
    // A cut list is used only when its length matches the sprite's frame count, since frames are
    // matched by index. A mismatch, a cut that does not fit, or a page that fails to load leads to
    // the whole-frame files below.
    if (it != atlas_.cuts.end() && static_cast<int>(it->second.size()) == n) {
        const AtlasIndex::Cut& c = it->second[frame];
        const bool fits = c.page >= 0 && c.page < static_cast<int>(pages_.size()) && c.cx >= 0 && c.cy >= 0 &&
                          c.cw > 0 && c.ch > 0 && c.cx + c.cw <= s.width && c.cy + c.ch <= s.height;
        if (fits && loadPage(static_cast<size_t>(c.page))) {
            const double pw = atlas_.pageSizes[c.page].first, ph = atlas_.pageSizes[c.page].second;
            part.tex = pages_[c.page];
            // Scaled by the page size given in atlas.json: on a page 1024 wide, a cut 64 wide at
            // px 256 has u 0.25 and width 0.0625.
            part.uv = {static_cast<float>(c.px / pw), static_cast<float>(c.py / ph), static_cast<float>(c.cw / pw),
                       static_cast<float>(c.ch / ph)};
            part.fx = c.cx, part.fy = c.cy, part.fw = c.cw, part.fh = c.ch;
            return part;
        }
    }
    part.tex = frameTexture(s, frame);
    part.fw = s.width;
    part.fh = s.height;
    return part;
}

// Places the part of the frame that has pixels around the sprite's origin and turns it by angle
// degrees. A software renderer first tries a ready turned image through drawTurned; otherwise, or
// when that declines, the four corners go to quad().
void SdlCanvas::sprite(const std::string& name, int frame, double x, double y, double xscale,
                       double yscale, double angle, Color color, double alpha) {
    const SpriteInfo* s = assets().sprite(name);
    if (!s) {
        if (warned_.insert("spr:" + name).second) consoleLine("canvas: no sprite " + name);
        return;
    }
    const Part part = framePart(*s, frame);
    if (!part.tex) return;
    SDL_Color c = toSdl(color, alpha);
    if (software_ && std::isfinite(angle)) {
        // Rounded to a step, as the turned images are; upright needs no image.
        const long steps = std::lround(std::fmod(angle, 360.0) / kTurnStep);
        // Brings the step count into one turn, negative angles included. If kTurnStep were 5, an
        // angle of -92 would round to -18 steps, and -18 + 72 = 54, which is 270 degrees.
        const int turn = static_cast<int>(((steps % (360 / kTurnStep)) + 360 / kTurnStep) % (360 / kTurnStep));
        if (turn != 0 && drawTurned(part, *s, x, y, xscale, yscale, turn, c)) return;
        // The rounded angle is used for the quad as well, so a sprite does not shift when
        // drawTurned starts or stops serving it.
        angle = turn * kTurnStep;
    }
    // The part's corners around the origin, scaled (a negative scale mirrors), then turned
    // counter-clockwise on a screen whose y grows downward.
    const double x0 = part.fx - s->originX, x1 = part.fx + part.fw - s->originX;
    const double y0 = part.fy - s->originY, y1 = part.fy + part.fh - s->originY;
    const double lx[4] = {x0, x1, x1, x0};
    const double ly[4] = {y0, y0, y1, y1};
    double cs = std::cos(degToRad(angle)), sn = std::sin(degToRad(angle));
    Pt p[4];
    for (int i = 0; i < 4; ++i) {
        double px = lx[i] * xscale, py = ly[i] * yscale;
        // At 90 degrees cs is 0 and sn is 1, so a point one unit right of the origin goes to y -
        // 1, which is up on the screen.
        p[i] = {x + px * cs + py * sn, y - px * sn + py * cs};
    }
    quad(part.tex, part.uv, p, {c, c, c, c});
}

// Draws a turned sprite as an upright copy of an image turned beforehand and kept. Here angle is a
// number of steps, not degrees. False means nothing was drawn and the caller must draw the quad
// itself. The flush comes first because this method draws directly, after whatever is already
// batched.
bool SdlCanvas::drawTurned(const Part& part, const SpriteInfo& s, double x, double y, double xscale,
                           double yscale, int angle, const SDL_Color& c) {
    flush();
    SDL_Texture* tex = part.tex;
    const LayerMap m = layerMap();
    // The key holds what shapes the pixels: texture, place in it, step, and both scales, so a
    // resized window gets new images. Colour and opacity are left out, as one image serves them
    // all.
    const TurnKey key{tex, part.uv.x, part.uv.y, angle, static_cast<float>(xscale), static_cast<float>(yscale), static_cast<float>(m.sx),
                      static_cast<float>(m.sy)};
    auto it = turned_.find(key);
    if (it == turned_.end()) {
        // A sprite at its own size has at most one image per frame and step; one whose size
        // changes from frame to frame may never be asked for again, so it waits to be.
        const bool ownSize = std::fabs(xscale) == 1 && std::fabs(yscale) == 1;
        // For a scaled sprite the first request is just noted and declined; the second finds its
        // key there and goes on to make the image.
        if (!ownSize && askedOnce_.insert(key).second) {
            // Keys asked for once and not again would pile up, so the set is cut back to the
            // newest when it grows too large. The cost is at most one more declined request for
            // the others.
            if (askedOnce_.size() > 4 * kTurnedMax) askedOnce_ = {key};
            return false;
        }
        askedOnce_.erase(key);
        // The corners in output pixels from the origin, as sprite() places them.
        const double x0 = part.fx - s.originX, x1 = part.fx + part.fw - s.originX;
        const double y0 = part.fy - s.originY, y1 = part.fy + part.fh - s.originY;
        const double lx[4] = {x0, x1, x1, x0};
        const double ly[4] = {y0, y0, y1, y1};
        const double cs = std::cos(degToRad(angle * kTurnStep)), sn = std::sin(degToRad(angle * kTurnStep));
        double dx[4], dy[4];
        for (int i = 0; i < 4; ++i) {
            const double px = lx[i] * xscale, py = ly[i] * yscale;
            dx[i] = m.sx * (px * cs + py * sn);
            dy[i] = m.sy * (-px * sn + py * cs);
        }
        const auto [minX, maxX] = std::minmax({dx[0], dx[1], dx[2], dx[3]});
        const auto [minY, maxY] = std::minmax({dy[0], dy[1], dy[2], dy[3]});
        // One sum tests all four bounds, since a NaN or an infinity in any of them makes it
        // non-finite. Casting such a value to int below would be undefined.
        if (!std::isfinite(minX + maxX + minY + maxY)) return false;
        Turned t;
        // Rounded outwards so that the box holds the whole turned frame: bounds of -10.3 and 10.3
        // give dx -11 and a width of 11 + 11 = 22.
        t.dx = static_cast<int>(std::floor(minX));
        t.dy = static_cast<int>(std::floor(minY));
        t.w = static_cast<int>(std::ceil(maxX)) - t.dx;
        t.h = static_cast<int>(std::ceil(maxY)) - t.dy;
        // An image over an eighth of the pixel budget is declined, as it would push out too many
        // others.
        if (t.w <= 0 || t.h <= 0 || static_cast<long>(t.w) * t.h > kTurnedMaxPixels / 8) return false;
        t.tex = SDL_CreateTexture(r_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, t.w, t.h);
        if (!t.tex) return false;
        // Drawn once as the quad would be, its pixels copied as they are (colour and opacity
        // come at each blit), then blitted upright.
        SDL_Texture* prev = SDL_GetRenderTarget(r_);
        const bool clipped = SDL_RenderIsClipEnabled(r_);
        SDL_Rect clip{0, 0, 0, 0};
        if (clipped) SDL_RenderGetClipRect(r_, &clip);
        // The draw colour is saved with the target and the clip, because clearing the new texture
        // needs another one. All three are put back, so the caller sees no change of state.
        Uint8 dr = 0, dg = 0, db = 0, da = 0;
        SDL_GetRenderDrawColor(r_, &dr, &dg, &db, &da);
        SDL_SetRenderTarget(r_, t.tex);
        SDL_SetRenderDrawColor(r_, 0, 0, 0, 0);
        SDL_RenderClear(r_);
        SDL_Vertex vert[4];
        for (int i = 0; i < 4; ++i) {
            vert[i].position = {static_cast<float>(dx[i] - t.dx), static_cast<float>(dy[i] - t.dy)};
            vert[i].color = {255, 255, 255, 255};
            vert[i].tex_coord = {i == 1 || i == 2 ? part.uv.x + part.uv.w : part.uv.x,
                                 i >= 2 ? part.uv.y + part.uv.h : part.uv.y};
        }
        static const int kIndices[6] = {0, 1, 2, 0, 2, 3};
        // Blending onto the clear texture would multiply the colours by their opacity here and
        // again at each blit, darkening soft edges. The mode is set back at once, because the
        // source is shared with ordinary quads.
        SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_NONE);
        SDL_RenderGeometry(r_, tex, vert, 4, kIndices, 6);
        SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_BLEND);
        SDL_SetRenderTarget(r_, prev);
        SDL_RenderSetClipRect(r_, clipped ? &clip : nullptr);
        SDL_SetRenderDrawColor(r_, dr, dg, db, da);
        // Cropped before its size is added to turnedPixels_, so the budget counts what is kept.
        // The blend mode is set afterwards because cropping may replace the texture.
        cropTurned(t);
        SDL_SetTextureBlendMode(t.tex, SDL_BLENDMODE_BLEND);
        turnedUse_.push_front(key);
        t.use = turnedUse_.begin();
        turnedPixels_ += static_cast<long>(t.w) * t.h;
        it = turned_.emplace(key, t).first;
        // Drops the least recently used images until both limits hold. The new one is at the front
        // of turnedUse_, so it is reached last and is spared, as it is about to be drawn.
        while (turned_.size() > kTurnedMax || turnedPixels_ > kTurnedMaxPixels) {
            auto last = turned_.find(turnedUse_.back());
            if (last == it) break;
            turnedPixels_ -= static_cast<long>(last->second.w) * last->second.h;
            SDL_DestroyTexture(last->second.tex);
            turned_.erase(last);
            turnedUse_.pop_back();
        }
    } else {
        // Moves the key to the front without copying it, so the iterator stored in use stays
        // valid.
        turnedUse_.splice(turnedUse_.begin(), turnedUse_, it->second.use);
    }
    const Turned& t = it->second;
    // The origin is rounded once and the whole-number offset added, so the image lands on whole
    // pixels at its own size and needs no scaling. An origin at 100.4 with dx -11 starts at 89.
    const SDL_Rect dst{static_cast<int>(std::lround(m.toX(x))) + t.dx, static_cast<int>(std::lround(m.toY(y))) + t.dy,
                       t.w, t.h};
    // Set before each blit, since the last sprite to use this image may have left another tint and
    // opacity on it.
    SDL_SetTextureColorMod(t.tex, c.r, c.g, c.b);
    SDL_SetTextureAlphaMod(t.tex, c.a);
    SDL_RenderCopy(r_, t.tex, nullptr, &dst);
    return true;
}

// Reads the image back, finds the box of its visible pixels and replaces the texture with that
// box, moving dx and dy along. When any step fails, t keeps its uncropped image, which draws the
// same but slower.
void SdlCanvas::cropTurned(Turned& t) {
    flush();
    // A turned frame's box has wide transparent corners, and a sprite's own margins are often
    // transparent too: blending a pixel of no opacity changes nothing, so only the box of the
    // pixels with some opacity is kept and blitted.
    SDL_Surface* img = SDL_CreateRGBSurfaceWithFormat(0, t.w, t.h, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!img) return;
    SDL_Texture* prev = SDL_GetRenderTarget(r_);
    const bool clipped = SDL_RenderIsClipEnabled(r_);
    SDL_Rect clip{0, 0, 0, 0};
    if (clipped) SDL_RenderGetClipRect(r_, &clip);
    SDL_SetRenderTarget(r_, t.tex);
    const bool read = SDL_RenderReadPixels(r_, nullptr, SDL_PIXELFORMAT_ARGB8888, img->pixels, img->pitch) == 0;
    SDL_SetRenderTarget(r_, prev);
    SDL_RenderSetClipRect(r_, clipped ? &clip : nullptr);
    // Starts as an inside-out box, so the first visible pixel sets all four sides, and x1 < x0
    // afterwards means none was found.
    int x0 = t.w, y0 = t.h, x1 = -1, y1 = -1;
    for (int y = 0; read && y < t.h; ++y) {
        auto* row = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(img->pixels) + y * img->pitch);
        for (int x = 0; x < t.w; ++x)
            if (row[x] >> 24) x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
    }
    if (read && x1 < x0) x0 = y0 = 0, x1 = y1 = 0;  // nothing shows: one clear pixel
    if (read && (x0 > 0 || y0 > 0 || x1 < t.w - 1 || y1 < t.h - 1)) {
        SDL_Rect keep{x0, y0, x1 - x0 + 1, y1 - y0 + 1};
        if (SDL_Surface* part = SDL_CreateRGBSurfaceWithFormat(0, keep.w, keep.h, 32, SDL_PIXELFORMAT_ARGB8888)) {
            // A surface with opacity blends by default when blitted; here the pixels must be
            // copied with their opacity unchanged.
            SDL_SetSurfaceBlendMode(img, SDL_BLENDMODE_NONE);
            if (SDL_BlitSurface(img, &keep, part, nullptr) == 0)
                if (SDL_Texture* tex = SDL_CreateTextureFromSurface(r_, part)) {
                    // The old texture is given up only now that its replacement exists. With dx
                    // -11 and three clear columns on the left, dx becomes -8, so what shows does
                    // not move.
                    SDL_DestroyTexture(t.tex);
                    t.tex = tex;
                    t.dx += x0;
                    t.dy += y0;
                    t.w = keep.w;
                    t.h = keep.h;
                }
            SDL_FreeSurface(part);
        }
    }
    SDL_FreeSurface(img);
}

// Drops the turned images made from a texture, and the noted requests for them. Call it before
// destroying that texture, while its address still belongs to it alone.
void SdlCanvas::forgetTurned(SDL_Texture* tex) {
    flush();
    for (auto it = turned_.begin(); it != turned_.end();) {
        if (it->first.tex != tex) {
            ++it;
            continue;
        }
        turnedPixels_ -= static_cast<long>(it->second.w) * it->second.h;
        SDL_DestroyTexture(it->second.tex);
        turnedUse_.erase(it->second.use);
        it = turned_.erase(it);
    }
    for (auto it = askedOnce_.begin(); it != askedOnce_.end();) it = it->tex == tex ? askedOnce_.erase(it) : std::next(it);
}

// Draws a sprite's first frame with its top left corner at x, y; the sprite's origin plays no part
// here, unlike in sprite().
void SdlCanvas::background(const std::string& name, double x, double y, double xscale,
                           double yscale, Color color, double alpha) {
    const SpriteInfo* s = assets().sprite(name);
    if (!s) {
        if (warned_.insert("spr:" + name).second) consoleLine("canvas: no sprite " + name);
        return;
    }
    const Part part = framePart(*s, 0);
    SDL_Texture* tex = part.tex;
    if (!tex) return;
    const double l = x + part.fx * xscale, r = x + (part.fx + part.fw) * xscale;
    const double t = y + part.fy * yscale, b = y + (part.fy + part.fh) * yscale;
    Pt p[4] = {{l, t}, {r, t}, {r, b}, {l, b}};
    SDL_Color c = toSdl(color, alpha);
    // The software renderer scales a stretched image far faster by nearest
    // pixel; a background is a smooth picture stretched many times, so no
    // texel edge shows.
    // And an opaque one drawn fully opaque covers what is under it exactly as a blend would,
    // with a plain copy instead of a blend of every pixel of the screen: on either renderer
    // the blend reads back the whole screen for nothing.
    const bool copy = c.a == 255 && opaque(*s);
    // Modes belong to the texture, not to a quad, so quads already waiting with this texture must
    // be drawn before they change.
    if (software_ || copy) flush();
    if (software_) SDL_SetTextureScaleMode(tex, SDL_ScaleModeNearest);
    if (copy) SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_NONE);
    quad(tex, part.uv, p, {c, c, c, c});
    // Draws this quad while the changed modes still hold. They are then put back, because an atlas
    // page is shared with sprites that need blending.
    if (software_ || copy) flush();
    if (copy) SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_BLEND);
    if (software_) SDL_SetTextureScaleMode(tex, SDL_ScaleModeLinear);
}

// Whether the sprite's first frame has full opacity everywhere, remembered by name. The answer
// usually comes from noteOpaqueCuts or from the cut's size; otherwise the frame's file is read
// once. An image that can't be read counts as not opaque, which merely means it is blended.
bool SdlCanvas::opaque(const SpriteInfo& s) {
    if (auto it = opaque_.find(s.name); it != opaque_.end()) return it->second;
    if (!madeSprites_.count(s.name)) {
        // A frame cut smaller than itself has a pixel of no opacity; one cut whole was looked
        // at when its page was read.
        auto it = atlas_.cuts.find(s.name);
        if (it != atlas_.cuts.end() && !it->second.empty() && !wholeCut(s, it->second[0])) return opaque_[s.name] = false;
    }
    bool all = false;
    if (SDL_Surface* img = s.files.empty() ? nullptr : IMG_Load(s.files[0].c_str())) {
        if (SDL_Surface* argb = SDL_ConvertSurfaceFormat(img, SDL_PIXELFORMAT_ARGB8888, 0)) {
            all = true;
            for (int y = 0; y < argb->h && all; ++y) {
                auto* row = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(argb->pixels) + y * argb->pitch);
                for (int x = 0; x < argb->w && all; ++x) all = (row[x] >> 24) == 0xFF;
            }
            SDL_FreeSurface(argb);
        }
        SDL_FreeSurface(img);
    }
    return opaque_[s.name] = all;
}

// Draws the line as a quad, half the width to either side along the normal. From (0, 0) to (10, 0)
// with width 4 the normal is (0, 2), so it covers y from -2 to 2. A line of no length has no
// direction and draws nothing.
void SdlCanvas::line(double x1, double y1, double x2, double y2, double width, Color color,
                     double alpha) {
    double dx = x2 - x1, dy = y2 - y1, len = std::hypot(dx, dy);
    if (len <= 0) return;
    double nx = -dy / len * width / 2, ny = dx / len * width / 2;
    Pt p[4] = {{x1 + nx, y1 + ny}, {x2 + nx, y2 + ny}, {x2 - nx, y2 - ny}, {x1 - nx, y1 - ny}};
    SDL_Color c = toSdl(color, alpha);
    quad(nullptr, {0, 0, 0, 0}, p, {c, c, c, c});
}

// A filled rectangle whose corners may come in any order. The larger coordinates are its outer
// edge, so 0 to 10 is 10 units wide, not 11.
void SdlCanvas::rect(double x1, double y1, double x2, double y2, Color color, double alpha) {
    double l = std::min(x1, x2), r = std::max(x1, x2), t = std::min(y1, y2), b = std::max(y1, y2);
    Pt p[4] = {{l, t}, {r, t}, {r, b}, {l, b}};
    SDL_Color c = toSdl(color, alpha);
    quad(nullptr, {0, 0, 0, 0}, p, {c, c, c, c});
}

// Opens a font once per path and size. A failure is stored as null, so it is reported once and the
// file is not tried again at each glyph.
TTF_Font* SdlCanvas::ttf(const std::string& path, int size) {
    auto key = std::make_pair(path, size);
    if (auto it = ttfs_.find(key); it != ttfs_.end()) return it->second;
    TTF_Font* f = TTF_OpenFont(path.c_str(), size);
    if (!f) consoleLine("canvas: cannot open font " + path + ": " + TTF_GetError());
    return ttfs_[key] = f;
}

// Makes a glyph's texture on first use and returns the stored entry. A glyph that can't be
// rendered is stored without a texture; drawText then skips its image but still moves the pen.
const SdlCanvas::Glyph* SdlCanvas::ttfGlyph(const FontInfo& f, std::uint32_t cp) {
    auto key = std::make_pair(f.name, cp);
    if (auto it = glyphs_.find(key); it != glyphs_.end()) return &it->second;
    Glyph g;
    const double t0 = startupMs();
    if (TTF_Font* font = ttf(f.ttf, f.size)) {
        // Rendered white and tinted per vertex, so one texture serves every colour.
        SDL_Surface* surf = TTF_RenderGlyph32_Blended(font, cp, SDL_Color{255, 255, 255, 255});
        if (surf) {
            int minx = 0, maxx = 0, miny = 0, maxy = 0, adv = 0;
            if (TTF_GlyphMetrics32(font, cp, &minx, &maxx, &miny, &maxy, &adv) == 0)
                g.xoff = std::min(0, minx);
            g.w = surf->w;
            g.h = surf->h;
            g.tex = SDL_CreateTextureFromSurface(r_, surf);
            if (g.tex) SDL_SetTextureBlendMode(g.tex, SDL_BLENDMODE_BLEND);
            SDL_FreeSurface(surf);
        }
    }
    ++glyphsMade_;
    glyphMs_ += startupMs() - t0;
    return &(glyphs_[key] = g);
}

std::string SdlCanvas::loadSummary() const {
    char line[128];
    std::snprintf(line, sizeof line, "%d images in %.1f ms, %d glyphs in %.1f ms", imagesRead_, imageMs_, glyphsMade_,
                  glyphMs_);
    return line;
}

// The first and last columns of a frame with a solid pixel, for proportional sprite fonts. All
// frames are scanned at the first request. A last column before the first means no ink, as for a
// blank frame or a frame number out of range.
std::pair<int, int> SdlCanvas::columns(const SpriteInfo& s, int frame) {
    auto& cols = columns_[s.name];
    if (cols.empty()) {
        cols.assign(s.frames(), {0, -1});
        for (int i = 0; i < s.frames(); ++i) {
            int first = s.width, last = -1;
            for (int px = 0; px < s.width; ++px)
                for (int py = 0; py < s.height; ++py)
                    if (s.solidAt(i, px, py)) {
                        first = std::min(first, px);
                        last = std::max(last, px);
                        break;
                    }
            cols[i] = {first, last};
        }
    }
    return frame >= 0 && frame < static_cast<int>(cols.size()) ? cols[frame] : std::make_pair(0, -1);
}

// The chosen font, or else the first one with a TTF file, with one warning per missing name. Null
// when there is none, and drawText then draws nothing.
const FontInfo* SdlCanvas::currentFont() {
    if (const FontInfo* f = assets().font(font_)) return f;
    if (warned_.insert("font:" + font_).second)
        consoleLine("canvas: no font '" + font_ + "', using the first TTF font");
    for (const auto& [name, f] : assets().fonts())
        if (!f.ttf.empty()) return &f;
    return nullptr;
}

// Lays the text out unscaled and upright around (0, 0), line by line with a pen, then place()
// scales, turns and moves each glyph's corners to x, y. A sprite font takes its glyphs from
// framePart, a TTF font from ttfGlyph, and both end in quad().
void SdlCanvas::drawText(double x, double y, const std::string& text, double xs, double ys,
                         double angle, const Color (&col)[4], double alpha) {
    const FontInfo* f = currentFont();
    if (!f || text.empty()) return;
    const SpriteInfo* glyphSprite = f->sprite.empty() ? nullptr : assets().sprite(f->sprite);
    if (!f->sprite.empty() && !glyphSprite) return;
    auto lines = splitLines(text);
    double lh = assets().lineHeight(*f);
    double totalW = assets().textWidth(f->name, text), totalH = assets().textHeight(f->name, text);
    double top = valign_ == VAlign::Top ? 0 : valign_ == VAlign::Middle ? -totalH / 2 : -totalH;
    double left = halign_ == HAlign::Left ? 0 : halign_ == HAlign::Center ? -totalW / 2 : -totalW;
    double cs = std::cos(degToRad(angle)), sn = std::sin(degToRad(angle));
    SDL_Color corner[4];
    for (int i = 0; i < 4; ++i) corner[i] = toSdl(col[i], alpha);
    // The corner colours span the text's whole box; each glyph takes the blend at its own corners.
    auto shade = [&](double lx, double ly) {
        double u = totalW > 0 ? std::clamp((lx - left) / totalW, 0.0, 1.0) : 0;
        double v = totalH > 0 ? std::clamp((ly - top) / totalH, 0.0, 1.0) : 0;
        // Corners run clockwise from the top left, so the lower edge blends from corner 3 to
        // corner 2.
        return lerp(lerp(corner[0], corner[1], u), lerp(corner[3], corner[2], u), v);
    };
    // The same turn as in sprite(), with the text's x, y as the centre.
    auto place = [&](double lx, double ly) {
        double px = lx * xs, py = ly * ys;
        return Pt{x + px * cs + py * sn, y - px * sn + py * cs};
    };
    for (size_t li = 0; li < lines.size(); ++li) {
        const auto& line = lines[li];
        double lw = assets().textWidth(f->name, encode(line));
        double pen = halign_ == HAlign::Left ? 0 : halign_ == HAlign::Center ? -lw / 2 : -lw;
        double ly = top + li * lh;
        for (std::uint32_t cp : line) {
            double adv = assets().glyphAdvance(*f, cp);
            SDL_Texture* tex = nullptr;
            SDL_FRect uv{0, 0, 1, 1};
            double gx = pen, gy = 0, gw = 0, gh = 0;
            if (glyphSprite) {
                // A character outside the sprite's frames shows nothing, but the pen still moves
                // on by its advance.
                int frame = static_cast<int>(cp) - f->first;
                if (frame >= 0 && frame < glyphSprite->frames()) {
                    const Part part = framePart(*glyphSprite, frame);
                    tex = part.tex;
                    // The frame's columns the glyph takes (a proportional one only its inked
                    // ones, from the pen), cut to the part of the frame the texture holds.
                    double a0 = 0, a1 = glyphSprite->width;
                    if (f->proportional) {
                        auto [c0, c1] = columns(*glyphSprite, frame);
                        if (c1 < c0) tex = nullptr;
                        // The last inked column is included, so the right edge lies one past it. A
                        // blank frame has already lost its texture above and is not drawn.
                        a0 = c0, a1 = c1 + 1;
                    }
                    // With inked columns 5 to 10 (a0 5, a1 11) and a part covering 6 to 10, the
                    // glyph keeps 6 to 10: it is drawn 4 wide, one to the right of the pen.
                    const double u0 = std::max(a0, part.fx), u1 = std::min(a1, part.fx + part.fw);
                    const double v0 = std::max(0.0, part.fy), v1 = std::min<double>(glyphSprite->height, part.fy + part.fh);
                    if (u1 <= u0 || v1 <= v0 || part.fw <= 0 || part.fh <= 0) tex = nullptr;
                    else {
                        gx = pen + (u0 - a0);
                        gy = v0;
                        gw = u1 - u0;
                        gh = v1 - v0;
                        // The kept columns as a fraction of the part, applied to the part's own
                        // area of the texture, since an atlas page holds other images around it.
                        uv.x = static_cast<float>(part.uv.x + (u0 - part.fx) / part.fw * part.uv.w);
                        uv.w = static_cast<float>((u1 - u0) / part.fw * part.uv.w);
                        uv.y = static_cast<float>(part.uv.y + (v0 - part.fy) / part.fh * part.uv.h);
                        uv.h = static_cast<float>((v1 - v0) / part.fh * part.uv.h);
                    }
                }
            } else if (const Glyph* g = ttfGlyph(*f, cp)) {
                tex = g->tex;
                gx = pen + g->xoff;
                gw = g->w;
                gh = g->h;
            }
            if (tex) {
                double lx[4] = {gx, gx + gw, gx + gw, gx}, lyy[4] = {ly + gy, ly + gy, ly + gy + gh, ly + gy + gh};
                Pt p[4];
                SDL_Color c[4];
                for (int i = 0; i < 4; ++i) {
                    p[i] = place(lx[i], lyy[i]);
                    c[i] = shade(lx[i], lyy[i]);
                }
                quad(tex, uv, p, c);
            }
            pen += adv;
        }
    }
}

void SdlCanvas::text(double x, double y, const std::string& text, Color color, double alpha) {
    drawText(x, y, text, 1, 1, 0, {color, color, color, color}, alpha);
}

// The colours belong to the corners of the whole block, clockwise from the top left, and not to
// those of single glyphs.
void SdlCanvas::text4(double x, double y, const std::string& text, Color c1, Color c2, Color c3,
                      Color c4, double alpha) {
    drawText(x, y, text, 1, 1, 0, {c1, c2, c3, c4}, alpha);
}

void SdlCanvas::textTransformed(double x, double y, const std::string& text, double xscale,
                                double yscale, double angle, Color color, double alpha) {
    drawText(x, y, text, xscale, yscale, angle, {color, color, color, color}, alpha);
}

// Makes an off-screen image and returns its number, or 0 on failure, which setTarget takes as the
// screen. It is cleared to transparent because a new target texture's contents are undefined, and
// the target that was current is put back.
int SdlCanvas::createSurface(int w, int h) {
    flush();
    w = std::max(1, w);
    h = std::max(1, h);
    SDL_Texture* t = SDL_CreateTexture(r_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, w, h);
    if (!t) {
        consoleLine(std::string("canvas: cannot create an off-screen image: ") + SDL_GetError());
        return 0;
    }
    SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
    SDL_Texture* prev = SDL_GetRenderTarget(r_);
    SDL_SetRenderTarget(r_, t);
    SDL_SetRenderDrawColor(r_, 0, 0, 0, 0);
    SDL_RenderClear(r_);
    SDL_SetRenderTarget(r_, prev);
    int id = nextSurface_++;
    surfaces_[id] = {t, w, h};
    return id;
}

// Sends the drawing that follows to a surface, in its own pixels, or to the screen for 0 and for
// an unknown number. The flush keeps earlier quads on the old target. Returning to the screen sets
// the clip again, as the view may have changed meanwhile.
void SdlCanvas::setTarget(int surface) {
    flush();
    auto it = surfaces_.find(surface);
    if (surface != 0 && it != surfaces_.end()) {
        target_ = surface;
        SDL_SetRenderTarget(r_, it->second.tex);
        return;
    }
    target_ = 0;
    SDL_SetRenderTarget(r_, nullptr);
    clipToPort();
}

// Draws a surface like a picture with its top left corner at x, y. One that is the current target
// is skipped, since a texture can't be read while it is drawn into.
void SdlCanvas::surface(int surface, double x, double y, double xscale, double yscale, Color color,
                        double alpha) {
    auto it = surfaces_.find(surface);
    if (it == surfaces_.end() || surface == target_) return;
    double w = it->second.w * xscale, h = it->second.h * yscale;
    Pt p[4] = {{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}};
    SDL_Color c = toSdl(color, alpha);
    quad(it->second.tex, {0, 0, 1, 1}, p, {c, c, c, c});
}

// Waiting quads may use this texture, so they are drawn first. If it is the current target,
// drawing returns to the screen before it is destroyed.
void SdlCanvas::freeSurface(int surface) {
    flush();
    auto it = surfaces_.find(surface);
    if (it == surfaces_.end()) return;
    if (target_ == surface) setTarget(0);
    SDL_DestroyTexture(it->second.tex);
    surfaces_.erase(it);
}

// Copies an area of a surface into a new one-frame sprite, known to the assets like any other and
// independent of the surface afterwards. An area that is empty after clamping, or an unknown
// surface, changes nothing.
void SdlCanvas::spriteFromSurface(const std::string& name, int surface, int x, int y, int w, int h,
                                  double ox, double oy) {
    flush();
    auto it = surfaces_.find(surface);
    if (it == surfaces_.end()) return;
    SDL_Rect area{std::clamp(x, 0, it->second.w), std::clamp(y, 0, it->second.h), 0, 0};
    // Limits the width to what lies right of area.x: on a surface 100 wide, x 80 and w 50 leave
    // 20.
    area.w = std::clamp(w, 0, it->second.w - area.x);
    area.h = std::clamp(h, 0, it->second.h - area.y);
    if (area.w <= 0 || area.h <= 0) return;
    SDL_Surface* img = SDL_CreateRGBSurfaceWithFormat(0, area.w, area.h, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!img) return;
    SDL_Texture* prev = SDL_GetRenderTarget(r_);
    SDL_SetRenderTarget(r_, it->second.tex);
    int ok = SDL_RenderReadPixels(r_, &area, SDL_PIXELFORMAT_ARGB8888, img->pixels, img->pitch);
    SDL_SetRenderTarget(r_, prev);
    if (ok != 0) {
        consoleLine(std::string("canvas: cannot read an off-screen image: ") + SDL_GetError());
        SDL_FreeSurface(img);
        return;
    }
    SpriteInfo info;
    info.name = name;
    info.width = area.w;
    info.height = area.h;
    info.originX = ox;
    info.originY = oy;
    info.files = {"surface:" + std::to_string(surface)};
    std::vector<std::uint8_t> mask(static_cast<size_t>(area.w) * area.h);
    for (int py = 0; py < area.h; ++py) {
        auto* row = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(img->pixels) + py * img->pitch);
        // One byte per pixel, row by row; a pixel with any opacity at all counts as solid.
        for (int px = 0; px < area.w; ++px) mask[py * area.w + px] = (row[px] >> 24) != 0;
    }
    info.masks = {std::move(mask)};
    SDL_Texture* tex = SDL_CreateTextureFromSurface(r_, img);
    SDL_FreeSurface(img);
    if (!tex) return;
    SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_BLEND);
    // Left until the new texture exists, so a failure above keeps an earlier made sprite of this
    // name whole.
    deleteSprite(name);
    // Filling the list here lets frameTexture find the image without reading a file, and the name
    // in madeSprites_ keeps framePart away from the atlas.
    frames_[name] = {tex};
    columns_.erase(name);
    madeSprites_.insert(name);
    assets().addSprite(std::move(info));
}

// Removes a sprite made by spriteFromSurface, with its turned images and what was noted about its
// columns and opacity; a later sprite of the same name must not inherit them. Names of sprites
// loaded from files are left alone.
void SdlCanvas::deleteSprite(const std::string& name) {
    flush();
    if (!madeSprites_.count(name)) return;
    for (SDL_Texture* t : frames_[name])
        if (t) {
            forgetTurned(t);
            SDL_DestroyTexture(t);
        }
    frames_.erase(name);
    columns_.erase(name);
    opaque_.erase(name);
    madeSprites_.erase(name);
    assets().removeSprite(name);
}

}  // namespace gv::sdl
