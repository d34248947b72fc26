// engine/assets.cpp: reads the asset manifest, the sprites' PNG frames (sizes
// and outlines) and the fonts' metrics (FreeType), the same for every backend.
#include "engine/assets.hpp"
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <ft2build.h>
#include FT_FREETYPE_H
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#include <stb/stb_image.h>

#ifndef GRAVANTA_INSTALL_DATA_DIR
// The build can define this itself; the value here applies only when it does not, and it becomes
// the last place findAssetDir looks.
#define GRAVANTA_INSTALL_DATA_DIR "/usr/share/games/gravanta"
#endif

namespace gv {

namespace fs = std::filesystem;

// Tries the candidates in order, and the first holding a manifest.json wins. If none does, the
// first candidate is returned anyway, so load can name a real path in its message; two empty
// arguments give an empty string. With exeDir /opt/bin the first try normalises to
// /opt/share/games/gravanta.
std::string findAssetDir(const std::string& exeDir, const std::string& installDir) {
    std::vector<fs::path> candidates;
    if (!exeDir.empty()) {
        // An install: PREFIX/bin/gravanta. The data goes where Debian's games keep theirs, apart
        // from PREFIX/share/gravanta, which for a ~/.local install is the player's own folder of
        // saves, key and replays: removing the install must never mean deleting that.
        candidates.push_back(fs::path(exeDir) / ".." / "share" / "games" / "gravanta");
        candidates.push_back(fs::path(exeDir) / "assets");  // the build tree
    }
    if (!installDir.empty()) candidates.push_back(installDir);
    // With an error_code, a directory that is missing or cannot be read counts as a no instead of
    // throwing.
    std::error_code ec;
    for (const fs::path& dir : candidates)
        if (fs::is_regular_file(dir / "manifest.json", ec)) return dir.lexically_normal().string();
    return candidates.empty() ? std::string() : candidates.front().lexically_normal().string();
}

std::string defaultAssetDir() {
    // A set but empty variable is treated as unset. A non-empty one is taken as it stands, with no
    // look for a manifest.
    if (const char* env = std::getenv("GRAVANTA_ASSETS"); env && *env) return env;
    std::error_code ec;
    // If the link cannot be read, exeDir is passed empty, which leaves only the install directory
    // as a candidate.
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    return findAssetDir(ec ? std::string() : exe.parent_path().string(), GRAVANTA_INSTALL_DATA_DIR);
}

// The lead byte's high bits give the sequence length, and each following byte adds six bits: C3 A9
// gives 3, then (3 << 6) | 0x29 = 0xE9. A byte that fits no lead pattern passes through as its own
// value, and a sequence cut off by the end of the string yields the bits gathered so far.
std::vector<std::uint32_t> utf8Decode(const std::string& s) {
    std::vector<std::uint32_t> out;
    for (size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        int n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
        std::uint32_t cp = n == 1 ? c : n == 2 ? (c & 0x1F) : n == 3 ? (c & 0x0F) : (c & 0x07);
        for (int k = 1; k < n && i + k < s.size(); ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        out.push_back(cp);
        i += n;
    }
    return out;
}

// Decodes a frame's outline on first request, so load stays quick. An empty result means there is
// no outline, and solidAt then falls back to the whole box.
const std::vector<std::uint8_t>& SpriteInfo::mask(int frame) const {
    static const std::vector<std::uint8_t> kNone;
    if (frame < 0 || frame >= static_cast<int>(masks.size())) return kNone;
    if (frame < static_cast<int>(maskPending.size()) && maskPending[frame]) {
        // Cleared before the read, so a file that fails to decode is tried once and not again at
        // every collision test.
        maskPending[frame] = 0;
        int w = 0, h = 0, ch = 0;
        // The final 4 forces RGBA whatever the file holds, which is why alpha sits at k * 4 + 3
        // below.
        if (unsigned char* px = stbi_load(files[frame].c_str(), &w, &h, &ch, 4)) {
            // a frame whose size is not the sprite's has no mask: its box counts
            if (w == width && h == height) {
                auto& m = masks[frame];
                m.resize(static_cast<size_t>(w) * h);
                // One byte a pixel, row by row; alpha of 128 or more, about half opaque, counts as
                // solid.
                for (size_t k = 0; k < m.size(); ++k) m[k] = px[k * 4 + 3] >= 128;
            }
            stbi_image_free(px);
        }
    }
    return masks[frame];
}

// Coordinates are pixels from the sprite's top left corner, and anything outside the box is not
// solid. In a sprite 32 wide, pixel (5, 2) is entry 2 * 32 + 5 = 69.
bool SpriteInfo::solidAt(int frame, int px, int py) const {
    if (frame < 0 || frame >= static_cast<int>(masks.size())) return false;
    const auto& m = mask(frame);
    if (m.empty()) return px >= 0 && py >= 0 && px < width && py < height;
    if (px < 0 || py < 0 || px >= width || py >= height) return false;
    return m[static_cast<size_t>(py) * width + px] != 0;
}

namespace {

// An absolute path is used if it exists; a bare file name is searched for through both font trees
// and the first match wins. Empty means not found.
std::string findFont(const std::string& file) {
    if (file.empty()) return "";
    if (fs::path(file).is_absolute()) return fs::exists(file) ? file : "";
    std::error_code ec;
    for (const char* root : {"/usr/share/fonts", "/usr/local/share/fonts"}) {
        if (!fs::exists(root, ec)) continue;
        for (auto it = fs::recursive_directory_iterator(root, ec); it != fs::recursive_directory_iterator();
             it.increment(ec)) {
            if (ec) break;
            if (it->path().filename() == file) return it->path().string();
        }
    }
    return "";
}

// Holds the library handle and one open face per file and pixel size, since a face carries its
// size with it.
struct FreeType {
    FT_Library lib = nullptr;
    std::map<std::string, FT_Face> faces;
    FreeType() { FT_Init_FreeType(&lib); }
    ~FreeType() {
        // Faces go before the library that owns them; the other way round they would be released
        // after it had already freed them.
        for (auto& [k, f] : faces) FT_Done_Face(f);
        if (lib) FT_Done_FreeType(lib);
    }
    FT_Face face(const FontInfo& f) {
        std::string key = f.ttf + "@" + std::to_string(f.size);
        auto it = faces.find(key);
        if (it != faces.end()) return it->second;
        FT_Face face = nullptr;
        if (!lib || FT_New_Face(lib, f.ttf.c_str(), 0, &face) != 0) face = nullptr;
        if (face) FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(f.size));
        // A failed open is stored as null too, so a bad font file is not opened again for each
        // glyph.
        faces[key] = face;
        return face;
    }
};
FreeType& freetype() {
    // Built on first call, so FreeType starts only once a font without a sprite has to be
    // measured.
    static FreeType ft;
    return ft;
}

}  // namespace

// Fails only when the manifest is missing or does not parse. Unreadable frames and missing font
// files are reported on stderr, and the load still succeeds.
bool Assets::load(const std::string& dir) {
    dir_ = dir;
    // Moving the version makes the sprite index and the remembered font heights stale; sprite and
    // fontLineHeight compare against it.
    ++version_;
    std::ifstream in(fs::path(dir) / "manifest.json");
    if (!in) {
        std::cerr << "assets: no manifest in " << dir << "\n";
        return false;
    }
    nlohmann::json m;
    try {
        in >> m;
    } catch (const std::exception& e) {
        std::cerr << "assets: manifest unreadable: " << e.what() << "\n";
        return false;
    }
    // A section that is absent or not an object becomes an empty one, so the loops below need no
    // checks of their own.
    auto section = [&](const char* key) {
        return m.contains(key) && m[key].is_object() ? m[key] : nlohmann::json::object();
    };
    int unreadable = 0;
    std::string firstUnreadable;
    // Copied into named variables because items() only refers to its object; looping over a
    // temporary's items would leave it dangling.
    const nlohmann::json spriteList = section("sprites"), fontList = section("fonts"), soundList = section("sounds"),
                         pathList = section("paths");
    for (auto& [name, s] : spriteList.items()) {
        if (!s.is_object()) continue;
        SpriteInfo info;
        info.name = name;
        if (s.contains("origin") && s["origin"].is_array() && s["origin"].size() == 2) {
            info.originX = s["origin"][0].get<double>();
            info.originY = s["origin"][1].get<double>();
        }
        info.precise = s.value("outline", std::string("precise")) != "rect";
        // Only the length of the frames array matters: files are named by index, as in name_0.png.
        size_t n = s.contains("frames") && s["frames"].is_array() ? s["frames"].size() : 0;
        for (size_t i = 0; i < n; ++i) {
            std::string file = (fs::path(dir) / "sprites" / (name + "_" + std::to_string(i) + ".png")).string();
            info.files.push_back(file);
            int w = 0, h = 0, ch = 0;
            // Reads just the PNG header for the size; the pixels wait for mask().
            const bool read = stbi_info(file.c_str(), &w, &h, &ch) != 0;
            if (read) {
                // The first readable frame sets the sprite's size, so frame 1 does it when frame 0
                // cannot be read.
                if (i == 0 || info.width == 0) {
                    info.width = w;
                    info.height = h;
                }
            } else {
                ++unreadable;
                if (firstUnreadable.empty()) firstUnreadable = file;
            }
            // Pushed even for an unreadable frame, to keep files, masks and maskPending aligned by
            // frame number.
            info.masks.emplace_back();
            info.maskPending.push_back(read && w == info.width && h == info.height);
        }
        sprites_[name] = std::move(info);
    }
    masksPending_ = true;
    if (unreadable > 0)
        std::cerr << "assets: " << unreadable << " sprite frames could not be read, the first " << firstUnreadable
                  << " (is the build complete?)\n";
    for (auto& [name, f] : fontList.items()) {
        if (!f.is_object()) continue;
        FontInfo info;
        info.name = name;
        info.size = f.value("size", 16);
        info.sprite = f.value("sprite", std::string());
        info.first = f.value("first", 32);
        info.proportional = f.value("proportional", true);
        info.sep = f.value("sep", 0);
        // A font with no file found is still registered; glyphAdvance and lineHeight then estimate
        // from its size.
        if (info.sprite.empty()) {
            info.ttf = findFont(f.value("ttf", std::string()));
            if (info.ttf.empty()) std::cerr << "assets: font file for " << name << " not found\n";
        }
        fonts_[name] = std::move(info);
    }
    for (auto& [name, s] : soundList.items()) sounds_[name] = (fs::path(dir) / "sounds" / (name + ".wav")).string();
    for (auto& [name, p] : pathList.items()) {
        if (!p.is_object() || !p.contains("points") || !p["points"].is_array()) continue;
        Path path;
        path.closed = p.value("closed", false);
        for (const auto& pt : p["points"])
            if (pt.is_array() && pt.size() == 2 && pt[0].is_number() && pt[1].is_number())
                path.points.push_back({pt[0].get<double>(), pt[1].get<double>()});
        paths_[name] = std::move(path);
    }
    return true;
}

// Decodes outlines ahead of need, in slices of about budgetMs. The clock is checked after each
// decode, so even a budget of 0 makes progress. True means call again; the call after the last
// decode may find nothing left and return false.
bool Assets::readPendingMasks(double budgetMs) {
    if (!masksPending_) return false;
    const auto start = std::chrono::steady_clock::now();
    for (const auto& [name, s] : sprites_)
        for (int f = 0; f < static_cast<int>(s.maskPending.size()); ++f) {
            if (!s.maskPending[f]) continue;
            s.mask(f);
            if (std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() >= budgetMs)
                return true;
        }
    masksPending_ = false;
    return false;
}

const Path* Assets::path(const std::string& name) const {
    auto it = paths_.find(name);
    return it == paths_.end() ? nullptr : &it->second;
}

const SpriteInfo* Assets::sprite(const std::string& name) const {
    // The index points into sprites_, so it is rebuilt on the first lookup after a load.
    if (spriteIndexVersion_ != version_) {
        spriteIndex_.clear();
        for (const auto& [key, s] : sprites_) spriteIndex_.emplace(key, &s);
        spriteIndexVersion_ = version_;
    }
    auto it = spriteIndex_.find(name);
    return it == spriteIndex_.end() ? nullptr : it->second;
}

const FontInfo* Assets::font(const std::string& name) const {
    auto it = fonts_.find(name);
    return it == fonts_.end() ? nullptr : &it->second;
}

std::string Assets::sound(const std::string& cue) const {
    auto it = sounds_.find(cue);
    return it == sounds_.end() ? "" : it->second;
}

// Advance in pixels, cached by font name and code point. A character the font cannot supply gets
// 0, and that is cached as well.
double Assets::glyphAdvance(const FontInfo& f, std::uint32_t cp) const {
    auto& cache = advances_[f.name];
    auto it = cache.find(cp);
    if (it != cache.end()) return it->second;
    double adv = 0;
    if (!f.sprite.empty()) {
        const SpriteInfo* s = sprite(f.sprite);
        if (s) {
            // Frames follow code points from first: with first 32, 'A' (65) is frame 33.
            long idx = static_cast<long>(cp) - f.first;
            if (cp == ' ') {
                adv = s->width / 2.0 + f.sep;
            } else if (idx >= 0 && idx < s->frames()) {
                int w = s->width;
                if (f.proportional && !s->mask(static_cast<int>(idx)).empty()) {
                    // The bounds start crossed, so a blank glyph leaves hi below lo and gets half
                    // the width. Solid columns 10 to 17 give 17 - 10 + 1 = 8.
                    int lo = s->width, hi = -1;
                    for (int y = 0; y < s->height; ++y)
                        for (int x = 0; x < s->width; ++x)
                            if (s->solidAt(static_cast<int>(idx), x, y)) {
                                lo = std::min(lo, x);
                                hi = std::max(hi, x);
                            }
                    w = hi >= lo ? hi - lo + 1 : s->width / 2;
                }
                adv = w + f.sep;
            }
        }
    } else if (FT_Face face = freetype().face(f)) {
        // FreeType gives advances in 64ths of a pixel, so 640 is 10 pixels.
        if (FT_Load_Char(face, cp, FT_LOAD_DEFAULT) == 0) adv = face->glyph->advance.x / 64.0;
    } else {
        adv = f.size * 0.6;  // no font file: a plausible fixed width
    }
    cache[cp] = adv;
    return adv;
}

double Assets::lineHeight(const FontInfo& f) const {
    auto it = lineHeights_.find(f.name);
    if (it != lineHeights_.end()) return it->second;
    double h = f.size;
    if (!f.sprite.empty()) {
        if (const SpriteInfo* s = sprite(f.sprite)) h = s->height;
    } else if (FT_Face face = freetype().face(f)) {
        h = face->size->metrics.height / 64.0;
    }
    lineHeights_[f.name] = h;
    return h;
}

// Width of the widest line, where '#' breaks a line just as a newline does. An unknown font counts
// 8 a character: "AB#C" gives max(16, 8) = 16.
double Assets::textWidth(const std::string& font, const std::string& text) const {
    const FontInfo* f = this->font(font);
    double best = 0, cur = 0;
    for (std::uint32_t cp : utf8Decode(text)) {
        if (cp == '#' || cp == '\n') {
            best = std::max(best, cur);
            cur = 0;
            continue;
        }
        cur += f ? glyphAdvance(*f, cp) : 8;
    }
    return std::max(best, cur);
}

// Empty text is one line high, and a trailing break adds another. Scanning bytes is enough, as no
// byte of a multi-byte UTF-8 character equals '#' or a newline.
double Assets::textHeight(const std::string& font, const std::string& text) const {
    int lines = 1;
    for (char c : text)
        if (c == '#' || c == '\n') ++lines;
    return lines * fontLineHeight(font);
}

double Assets::fontLineHeight(const std::string& font) const {
    // A picture asks for the same few fonts' heights many times a frame: the last ones asked
    // are remembered while the assets stay as they were.
    for (const HeightMemo& m : heightMemo_)
        if (m.assetsVersion == version_ && m.font == font) return m.height;
    const FontInfo* f = this->font(font);
    // Slots are reused in turn, so a new font replaces the entry written longest ago.
    HeightMemo& m = heightMemo_[heightMemoNext_];
    heightMemoNext_ = (heightMemoNext_ + 1) % heightMemo_.size();
    m.font = font;
    m.assetsVersion = version_;
    m.height = f ? lineHeight(*f) : 16;
    return m.height;
}

double textWidth(const std::string& font, const std::string& text) { return assets().textWidth(font, text); }
double textHeight(const std::string& font, const std::string& text) { return assets().textHeight(font, text); }

}  // namespace gv
