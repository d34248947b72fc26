// platform/sdl/desktop.cpp: the desktop backend's tools: the art contact sheet, and playing
// one cue.
#include "platform/sdl/desktop.hpp"
#include "engine/assets.hpp"
#include "platform/sdl/al_audio.hpp"
#include "platform/sdl/console.hpp"
#include "platform/sdl/sdl_canvas.hpp"
#include <SDL_ttf.h>
#include <SDL_image.h>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>

namespace gv::sdl {

namespace {

/// Contact sheet layout, pixels.
constexpr int kSheetW = 2400;
// The gap at the sheet's edges and between blocks; half of it goes above and below a heading.
constexpr int kMargin = 24;
constexpr int kCell = 150;         ///< largest side of a frame on the sheet
constexpr int kLabelPx = 15;
constexpr int kHeadingPx = 30;
constexpr Color kSheetBg = 0x23283A;
constexpr Color kCheckA = 0x3A4158, kCheckB = 0x454D67;
constexpr Color kLabel = 0xE8E8F0;
constexpr Color kOriginMark = 0xFF3355;
/// Dark text colours are shown on a light backing as well.
constexpr int kDarkLuma = 0x70;
constexpr Color kLightBacking = 0xB8BED0;

/// Draws the sheet (or only measures it when `r` is null); returns its height.
class Sheet {
public:
    // `canvas` may be null only when `r` is too: the drawing code checks `r_` and then uses
    // `canvas_` unchecked. The colours are held by reference, so the vector must outlive the
    // sheet.
    Sheet(SDL_Renderer* r, SdlCanvas* canvas, TTF_Font* label, TTF_Font* heading, const std::vector<Swatch>& colours)
        : r_(r), canvas_(canvas), label_(label), heading_(heading), colours_(colours) {}

    // Each section starts at `y_` and leaves it below what it laid out, by the same sums whether
    // it draws or measures. Any new step that moves `y_` must do so outside the `r_` checks, or
    // the measured height will not fit the drawn sheet.
    int build() {
        y_ = kMargin;
        heading("Sprites (" + std::to_string(assets().sprites().size()) + "), each frame numbered; red cross: origin");
        sprites();
        heading("Fonts (" + std::to_string(assets().fonts().size()) + ")");
        fonts();
        heading("Colours (" + std::to_string(colours_.size()) + ")");
        colours();
        return y_ + kMargin;
    }

private:
    void text(TTF_Font* f, const std::string& s, int x, int y, Color c) {
        // While measuring there is nothing to draw on; the callers move `y_` themselves, so
        // returning here does not change the layout.
        if (!r_ || !f || s.empty()) return;
        if (canvas_) canvas_->flush();  // the canvas's quads so far go first
        SDL_Color col = toSdl(c, 1);
        SDL_Surface* surf = TTF_RenderUTF8_Blended(f, s.c_str(), col);
        if (!surf) return;
        SDL_Texture* t = SDL_CreateTextureFromSurface(r_, surf);
        SDL_Rect dst{x, y, surf->w, surf->h};
        SDL_RenderCopy(r_, t, nullptr, &dst);
        SDL_DestroyTexture(t);
        SDL_FreeSurface(surf);
    }
    // Needs no renderer, so block widths, and with them the row breaks, come out the same in both
    // passes. A null font gives 0.
    int width(TTF_Font* f, const std::string& s) {
        int w = 0, h = 0;
        if (f) TTF_SizeUTF8(f, s.c_str(), &w, &h);
        return w;
    }
    void heading(const std::string& s) {
        y_ += kMargin / 2;
        text(heading_, s, kMargin, y_, kLabel);
        y_ += TTF_FontLineSkip(heading_) + kMargin / 2;
    }
    void checker(int x, int y, int w, int h) {
        if (!r_) return;
        constexpr int kSquare = 8;
        for (int cy = 0; cy < h; cy += kSquare)
            for (int cx = 0; cx < w; cx += kSquare) {
                // Squares alternate by the parity of their column plus row: (8, 0) gives 1, the
                // second colour, and (8, 8) gives 2, the first again.
                bool a = ((cx + cy) / kSquare) % 2 == 0;
                // The last square of a row or column is cut at the frame's edge: in a width of 150
                // it runs from 144 to 150.
                canvas_->rect(x + cx, y + cy, x + std::min(cx + kSquare, w), y + std::min(cy + kSquare, h),
                              a ? kCheckA : kCheckB, 1);
            }
    }
    void sprites() {
        int lineH = TTF_FontLineSkip(label_);
        int x = kMargin, rowH = 0;
        for (const auto& [name, s] : assets().sprites()) {
            // A sprite without frames still gets one cell, which also keeps `cols` and `rows` at
            // least 1.
            int n = std::max(1, s.frames());
            // Large frames shrink to fit the cell and small ones are never enlarged: 300x100 gives
            // min(1, 0.5, 1.5), so it is drawn at 150x50. A side of 0 counts as 1 in the division.
            double scale = std::min({1.0, static_cast<double>(kCell) / std::max(1, s.width),
                                     static_cast<double>(kCell) / std::max(1, s.height)});
            // At least 24 wide, so that the number under a very narrow frame has room.
            int fw = std::max(24, static_cast<int>(std::ceil(s.width * scale)));
            int fh = static_cast<int>(std::ceil(s.height * scale));
            char info[160];
            std::snprintf(info, sizeof info, "%s  %dx%d  o(%g,%g)%s", name.c_str(), s.width, s.height,
                          s.originX, s.originY, s.precise ? "" : " box");
            // Frames 150 wide take 158 with their gap, so 2352 / 158 puts 14 in a row; 20 such
            // frames then need (20 + 13) / 14 = 2 rows.
            int perRow = std::max(1, (kSheetW - 2 * kMargin) / (fw + 8));
            int cols = std::min(n, perRow), rows = (n + perRow - 1) / perRow;
            // The last frame in a row has no gap after it, hence the 8 taken off. The info line
            // may be wider than the frames and then sets the width.
            int blockW = std::max(width(label_, info), cols * (fw + 8) - 8);
            int blockH = lineH + rows * (fh + lineH + 6);
            // The second condition keeps a block too wide for the sheet from leaving an empty row
            // when it already stands at the left edge.
            if (x + blockW > kSheetW - kMargin && x > kMargin) {
                x = kMargin;
                y_ += rowH + kMargin;
                rowH = 0;
            }
            text(label_, info, x, y_, kLabel);
            for (int i = 0; i < n; ++i) {
                int fx = x + (i % perRow) * (fw + 8), fy = y_ + lineH + (i / perRow) * (fh + lineH + 6);
                if (r_) {
                    checker(fx, fy, fw, fh);
                    // The sprite is placed by its origin, so the scaled origin is added to the
                    // cell's corner; the cross then marks that same point.
                    double ox = fx + s.originX * scale, oy = fy + s.originY * scale;
                    canvas_->sprite(name, i, ox, oy, scale, scale, 0, kWhite, 1);
                    canvas_->line(ox - 5, oy, ox + 5, oy, 1, kOriginMark, 1);
                    canvas_->line(ox, oy - 5, ox, oy + 5, 1, kOriginMark, 1);
                }
                text(label_, std::to_string(i), fx, fy + fh + 2, kLabel);
            }
            x += blockW + kMargin;
            rowH = std::max(rowH, blockH);
        }
        // The loop adds a row's height only when it wraps, so the last row is added here.
        y_ += rowH + kMargin;
    }
    void fonts() {
        for (const auto& [name, f] : assets().fonts()) {
            // A font without a sprite is shown by its file name. With no '/' in the path, rfind
            // gives npos, which plus 1 is 0, and the whole string is kept.
            std::string info = name + "  " + (f.sprite.empty()
                ? f.ttf.substr(f.ttf.rfind('/') + 1) + " " + std::to_string(f.size) + " px"
                : "glyphs of " + f.sprite + " from '" + std::string(1, static_cast<char>(f.first)) + "'" +
                      (f.proportional ? ", proportional" : "") + ", gap " + std::to_string(f.sep));
            text(label_, info, kMargin, y_, kLabel);
            y_ += TTF_FontLineSkip(label_);
            std::string sample;
            if (f.sprite.empty()) {
                sample = "AaBbCcDdEe 0123456789 !?.,:;";
            } else if (const SpriteInfo* s = assets().sprite(f.sprite)) {
                // One character for each frame, counting up from the font's first: a first of 32
                // and 96 frames give codes 32 to 127.
                for (int i = 0; i < s->frames() && i < 96; ++i) sample += static_cast<char>(f.first + i);
            }
            if (r_) {
                canvas_->setFont(name);
                canvas_->setAlign(HAlign::Left, VAlign::Top);
                canvas_->text(kMargin, y_, sample, kWhite, 1);
            }
            // The height comes from the assets and not from the canvas, which does not exist while
            // measuring.
            y_ += static_cast<int>(std::ceil(assets().textHeight(name, sample))) + kMargin / 2;
        }
    }
    void colours() {
        // Takes the largest TTF font of at most 40 px: of 18, 32 and 48 it picks 32. Among equal
        // sizes the first by name stays. With none, the swatches show only their labels.
        std::string font;
        int best = 0;
        for (const auto& [name, f] : assets().fonts())
            if (!f.ttf.empty() && f.size > best && f.size <= 40) font = name, best = f.size;
        // Six cells fit in a row: they start at 24, 384 and so on to 1824, and a seventh at 2184
        // would pass the right margin.
        int x = kMargin, cellW = 360;
        double h = font.empty() ? 40 : assets().textHeight(font, "Ag");
        for (const Swatch& s : colours_) {
            if (x + cellW > kSheetW - kMargin) {
                x = kMargin;
                y_ += static_cast<int>(h) + TTF_FontLineSkip(label_) + kMargin;
            }
            char info[64];
            std::snprintf(info, sizeof info, "%s %06X", s.name.c_str(), s.color);
            text(label_, info, x, y_, kLabel);
            // Brightness from 0 to 255, with red, green and blue weighted 3, 6 and 1 out of 10:
            // pure red gives 76 and gets the light backing, pure green gives 153 and does not.
            int lum = static_cast<int>(((s.color >> 16) & 0xFF) * 3 + ((s.color >> 8) & 0xFF) * 6 + (s.color & 0xFF)) / 10;
            if (r_ && lum < kDarkLuma)
                canvas_->rect(x - 4, y_ + TTF_FontLineSkip(label_), x + cellW - 24,
                              y_ + TTF_FontLineSkip(label_) + h, kLightBacking, 1);
            if (r_ && !font.empty()) {
                canvas_->setFont(font);
                // Relies on the left and top alignment set in fonts(), which build() runs first.
                canvas_->text(x, y_ + TTF_FontLineSkip(label_), "Aa 0123456789", s.color, 1);
            }
            x += cellW;
        }
        y_ += static_cast<int>(h) + TTF_FontLineSkip(label_) + kMargin;
        text(label_, "shaded red (top) to white (bottom), four corner colours", kMargin, y_, kLabel);
        y_ += TTF_FontLineSkip(label_);
        if (r_ && !font.empty()) {
            canvas_->setFont(font);
            canvas_->text4(kMargin, y_, "Shaded text#on two lines", 0xFF0000, 0xFF0000, 0xFFFFFF,
                           0xFFFFFF, 1);
        }
        // Measured with '#' as the line break, like the sample above; 80 stands for two lines of
        // 40 when there is no font.
        y_ += static_cast<int>(font.empty() ? 80 : assets().textHeight(font, "a#b")) + kMargin;
    }

    SDL_Renderer* r_;
    SdlCanvas* canvas_;
    TTF_Font* label_;
    TTF_Font* heading_;
    const std::vector<Swatch>& colours_;
    // Top of the next item, shared by all sections.
    int y_ = 0;
};

/// A TTF file for the sheet's own labels: the asset set's, else a system one.
std::string labelFontPath() {
    for (const auto& [name, f] : assets().fonts())
        if (!f.ttf.empty()) return f.ttf;
    return "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
}

/// A looping cue plays this long instead of to an end.
constexpr double kLoopSeconds = 5.0;

}  // namespace

// Lays the sheet out twice, since the surface needs its height before anything can be drawn.
// Returns 0 once the PNG is written, 1 on any failure.
int writeGallery(const std::string& file, const std::vector<Swatch>& colours) {
    if (!TTF_WasInit() && TTF_Init() != 0) {
        consoleLine(std::string("gallery: no font engine: ") + TTF_GetError());
        return 1;
    }
    IMG_Init(IMG_INIT_PNG);
    std::string path = labelFontPath();
    // An open TTF font has one size, so the same file is opened once for each.
    TTF_Font* label = TTF_OpenFont(path.c_str(), kLabelPx);
    TTF_Font* heading = TTF_OpenFont(path.c_str(), kHeadingPx);
    if (!label || !heading) {
        consoleLine("gallery: cannot open the label font " + path);
        return 1;
    }
    int height = Sheet(nullptr, nullptr, label, heading, colours).build();
    SDL_Surface* sheet = SDL_CreateRGBSurfaceWithFormat(0, kSheetW, height, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_Renderer* r = sheet ? SDL_CreateSoftwareRenderer(sheet) : nullptr;
    int rc = 1;
    if (r) {
        {
            // The canvas lives in its own block so that it is gone before the renderer it draws
            // with is destroyed.
            SdlCanvas canvas(r);
            View v;
            v.x = v.y = 0;
            // View and port have the same size, so one unit of the layout is one pixel of the
            // sheet.
            v.w = v.portW = kSheetW;
            v.h = v.portH = height;
            canvas.setView(v, kSheetW, height);
            canvas.beginFrame();
            canvas.rect(0, 0, kSheetW, height, kSheetBg, 1);
            Sheet(r, &canvas, label, heading, colours).build();
            canvas.endFrame();
            // Makes the renderer carry out the drawing still queued, so the surface holds the
            // whole picture when it is saved.
            SDL_RenderPresent(r);
        }
        SDL_DestroyRenderer(r);
        rc = IMG_SavePNG(sheet, file.c_str()) == 0 ? 0 : 1;
        if (rc) consoleLine("gallery: cannot write " + file + ": " + IMG_GetError());
        else consoleLine("gallery: wrote " + file + " (" + std::to_string(kSheetW) + "x" + std::to_string(height) + ")");
    } else {
        consoleLine(std::string("gallery: cannot draw: ") + SDL_GetError());
    }
    if (sheet) SDL_FreeSurface(sheet);
    TTF_CloseFont(label);
    TTF_CloseFont(heading);
    return rc;
}

// Blocks until the cue ends or its time is up. Returns 0 if it was started, 1 if it is unknown,
// cannot be loaded or there is no device.
int playCue(const std::string& cue, bool loop) {
    if (assets().sound(cue).empty()) {
        consoleLine("cue: no cue named '" + cue + "' in the asset manifest");
        return 1;
    }
    AlAudio audio;
    if (!audio.hasDevice()) return 1;
    // Loads the same buffer that play() then uses, so a cue that cannot be decoded ends here and
    // the length is known for the wait below.
    double seconds = audio.duration(cue);
    if (seconds <= 0) return 1;
    SoundId id = audio.play(cue, 0, loop);
    if (id == 0) return 1;
    consoleLine("cue: playing " + cue + (loop ? " (looping, for 5 seconds)" : ""));
    auto start = std::chrono::steady_clock::now();
    constexpr auto kPoll = std::chrono::milliseconds(20);
    // Ends by itself for a cue played once; a looping one stays busy until the time check breaks
    // out.
    while (audio.instancePlaying(id)) {
        double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (loop && elapsed >= kLoopSeconds) break;
        // A safety net should the device stall: never wait much past the cue's length.
        if (!loop && elapsed > seconds + 2) break;
        std::this_thread::sleep_for(kPoll);
    }
    audio.stopAll();
    return 0;
}

}  // namespace gv::sdl
