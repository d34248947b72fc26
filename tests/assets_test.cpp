// tests/assets_test.cpp: every sprite, font and cue the code names exists in the built assets and loads.
// Reads the built manifest next to the rendered PNGs and synthesised WAVs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <vector>

// the decoder itself is compiled into the engine (engine/assets.cpp)
#include <stb/stb_image.h>

#include "engine/assets.hpp"
#include "frame/asset_names.hpp"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

const fs::path kAssetDir = GRAVANTA_ASSET_DIR;
constexpr int kPlayfieldWidth = 640;
constexpr int kPlayfieldHeight = 1136;

// ------------------------------------------------------------- loaders --
struct Image {
    int w = 0, h = 0;
    std::vector<unsigned char> rgba;
    int opaquePixels() const {
        int n = 0;
        for (std::size_t i = 3; i < rgba.size(); i += 4) n += rgba[i] >= 128;
        return n;
    }
};

std::optional<Image> loadPng(const fs::path& p) {
    int w, h, n;
    unsigned char* data = stbi_load(p.c_str(), &w, &h, &n, 4);
    if (!data) return std::nullopt;
    Image img{w, h, std::vector<unsigned char>(data, data + static_cast<std::size_t>(w) * h * 4)};
    stbi_image_free(data);
    return img;
}

struct WavInfo {
    int channels = 0, rate = 0, bits = 0;
    std::uint32_t dataBytes = 0;
    double seconds() const { return static_cast<double>(dataBytes) / (channels * bits / 8) / rate; }
};

std::uint32_t le32(const unsigned char* p) { return p[0] | p[1] << 8 | p[2] << 16 | std::uint32_t(p[3]) << 24; }
std::uint16_t le16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

/// Reads a WAV file's header; nullopt unless it is 16-bit PCM, 44100 Hz, mono or stereo, with
/// a data chunk that the file really holds.
std::optional<WavInfo> readWav(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::vector<unsigned char> b((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    if (b.size() < 12 || std::memcmp(b.data(), "RIFF", 4) || std::memcmp(b.data() + 8, "WAVE", 4))
        return std::nullopt;
    WavInfo info;
    bool fmt = false;
    std::size_t at = 12;
    while (at + 8 <= b.size()) {
        std::uint32_t len = le32(&b[at + 4]);
        const unsigned char* body = &b[at + 8];
        if (!std::memcmp(&b[at], "fmt ", 4)) {
            if (len < 16 || at + 8 + len > b.size() || le16(body) != 1) return std::nullopt;
            info.channels = le16(body + 2);
            info.rate = static_cast<int>(le32(body + 4));
            info.bits = le16(body + 14);
            fmt = true;
        } else if (!std::memcmp(&b[at], "data", 4)) {
            if (!fmt || at + 8 + len > b.size()) return std::nullopt;
            info.dataBytes = len;
            if (info.bits != 16 || info.rate != 44100 || info.channels < 1 || info.channels > 2 ||
                len == 0 || len % (2 * info.channels) != 0)
                return std::nullopt;
            return info;
        }
        at += 8 + len + (len & 1);
    }
    return std::nullopt;
}

/// Finds a font file as the engine does: an absolute path, or a file name under /usr/share/fonts.
std::optional<fs::path> findFont(const std::string& file) {
    if (fs::path(file).is_absolute()) return fs::exists(file) ? std::optional<fs::path>(file) : std::nullopt;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator("/usr/share/fonts", ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
        if (it->path().filename() == file) return it->path();
    return std::nullopt;
}

const json& manifest() {
    static const json m = [] {
        std::ifstream f(kAssetDir / "manifest.json");
        return json::parse(f, nullptr, /*allow_exceptions=*/false);
    }();
    return m;
}

fs::path framePng(const std::string& sprite, int i) {
    return kAssetDir / "sprites" / (sprite + "_" + std::to_string(i) + ".png");
}

// ------------------------------------------------------------ manifest --
TEST(AssetManifest, HasTheThreeSectionsAndNoUnlistedSprite) {
    const json& m = manifest();
    ASSERT_FALSE(m.is_discarded()) << "built manifest missing or not JSON in " << kAssetDir;
    for (const char* section : {"sprites", "fonts", "sounds"}) ASSERT_TRUE(m.contains(section)) << section;
    // every sprite in the manifest is one the code knows, so the names list stays complete
    std::set<std::string> known(gv::kSpriteNames.begin(), gv::kSpriteNames.end());
    for (const auto& [name, _] : m["sprites"].items()) EXPECT_TRUE(known.count(name)) << name;
    EXPECT_EQ(known.size(), gv::kSpriteNames.size()) << "a sprite is listed twice";
}

// ------------------------------------------------------------- sprites --
class SpriteAsset : public ::testing::TestWithParam<std::string> {};

TEST_P(SpriteAsset, EveryFrameLoadsWithOneSizeAndHoldsTheOrigin) {
    const std::string& name = GetParam();
    const json& sprites = manifest()["sprites"];
    ASSERT_TRUE(sprites.contains(name)) << name << " is not in the manifest";
    const json& s = sprites[name];
    ASSERT_TRUE(s["frames"].is_array());
    ASSERT_FALSE(s["frames"].empty());
    ASSERT_TRUE(s["origin"].is_array() && s["origin"].size() == 2);
    const std::string outline = s.value("outline", "");
    EXPECT_TRUE(outline == "precise" || outline == "rect") << outline;
    const double ox = s["origin"][0].get<double>(), oy = s["origin"][1].get<double>();
    int w0 = 0, h0 = 0;
    for (int i = 0; i < static_cast<int>(s["frames"].size()); ++i) {
        SCOPED_TRACE(name + " frame " + std::to_string(i));
        auto img = loadPng(framePng(name, i));
        ASSERT_TRUE(img) << framePng(name, i) << ": " << stbi_failure_reason();
        if (i == 0) {
            w0 = img->w;
            h0 = img->h;
        }
        EXPECT_TRUE(img->w == w0 && img->h == h0) << "the frames of a sprite share one size";
        EXPECT_GT(img->opaquePixels(), 0) << "an empty frame";
        // the barricade alone runs on past the room's sides (its own test bounds it)
        if (name != "sprBarricata") EXPECT_LE(img->w, kPlayfieldWidth);
        EXPECT_LE(img->h, kPlayfieldHeight);
        EXPECT_TRUE(ox >= 0 && ox <= img->w && oy >= 0 && oy <= img->h)
            << "origin (" << ox << ", " << oy << ") outside " << img->w << " x " << img->h;
    }
}

INSTANTIATE_TEST_SUITE_P(CodeNames, SpriteAsset, ::testing::ValuesIn(gv::kSpriteNames),
                         [](const auto& info) { return info.param; });

TEST(SpriteAtlas, EveryFrameIsCutToWhatShowsAndItsPageHoldsItsOwnPixelsAroundTheCut) {
    std::ifstream in(kAssetDir / "atlas.json");
    ASSERT_TRUE(in) << "the build writes atlas.json";
    const json atlas = json::parse(in, nullptr, false);
    ASSERT_FALSE(atlas.is_discarded());
    std::vector<Image> pages;
    for (const auto& p : atlas["pages"]) {
        auto img = loadPng(kAssetDir / p["file"].get<std::string>());
        ASSERT_TRUE(img) << p["file"];
        EXPECT_EQ(img->w, p["size"][0].get<int>());
        EXPECT_EQ(img->h, p["size"][1].get<int>());
        pages.push_back(std::move(*img));
    }
    long kept = 0, whole = 0;
    for (const auto& [name, s] : manifest()["sprites"].items()) {
        ASSERT_TRUE(atlas["frames"].contains(name)) << name;
        const auto& cuts = atlas["frames"][name];
        ASSERT_EQ(cuts.size(), s["frames"].size()) << name;
        for (int i = 0; i < static_cast<int>(cuts.size()); ++i) {
            SCOPED_TRACE(name + " frame " + std::to_string(i));
            auto frame = loadPng(framePng(name, i));
            ASSERT_TRUE(frame);
            const int page = cuts[i][0], px = cuts[i][1], py = cuts[i][2], cx = cuts[i][3], cy = cuts[i][4],
                      cw = cuts[i][5], ch = cuts[i][6];
            ASSERT_LT(page, static_cast<int>(pages.size()));
            ASSERT_TRUE(cx >= 0 && cy >= 0 && cw > 0 && ch > 0 && cx + cw <= frame->w && cy + ch <= frame->h);
            const Image& pg = pages[page];
            ASSERT_TRUE(px >= 1 && py >= 1 && px + cw + 1 <= pg.w && py + ch + 1 <= pg.h);
            auto alpha = [&](int x, int y) { return frame->rgba[(static_cast<std::size_t>(y) * frame->w + x) * 4 + 3]; };
            // outside the cut and its one-pixel margin, nothing shows
            int outside = 0;
            for (int y = 0; y < frame->h; ++y)
                for (int x = 0; x < frame->w; ++x)
                    if (x < cx + 1 || y < cy + 1 || x >= cx + cw - 1 || y >= cy + ch - 1)
                        outside += alpha(x, y) != 0 && (x < cx || y < cy || x >= cx + cw || y >= cy + ch ||
                                                        (x > 0 && y > 0 && x < frame->w - 1 && y < frame->h - 1));
            EXPECT_EQ(outside, 0) << "pixels that show are left out, or the margin is not clear";
            // the cut and a ring round it are the frame's own pixels (its edge repeated beyond it)
            int wrong = 0;
            for (int y = -1; y <= ch; ++y)
                for (int x = -1; x <= cw; ++x) {
                    const int sx = std::clamp(cx + x, 0, frame->w - 1), sy = std::clamp(cy + y, 0, frame->h - 1);
                    wrong += std::memcmp(&frame->rgba[(static_cast<std::size_t>(sy) * frame->w + sx) * 4],
                                         &pg.rgba[(static_cast<std::size_t>(py + y) * pg.w + px + x) * 4], 4) != 0;
                }
            EXPECT_EQ(wrong, 0);
            kept += static_cast<long>(cw) * ch;
            whole += static_cast<long>(frame->w) * frame->h;
        }
    }
    EXPECT_LT(kept, whole * 9 / 10) << "the cuts leave out the clear margins";
}

TEST(SpriteFrames, FramesTheCodeNumbersExist) {
    for (const auto& req : gv::kRequiredFrames) {
        const json& s = manifest()["sprites"][req.sprite];
        ASSERT_TRUE(s.is_object()) << req.sprite;
        EXPECT_GE(static_cast<int>(s["frames"].size()), req.minFrames) << req.sprite;
        for (int i = 0; i < req.minFrames; ++i) EXPECT_TRUE(fs::exists(framePng(req.sprite, i))) << req.sprite << " " << i;
    }
}

TEST(SpriteFrames, SceneImagesFitThePlayfield) {
    auto sky = loadPng(framePng("bgsky", 0));
    ASSERT_TRUE(sky);
    EXPECT_EQ(sky->w, kPlayfieldWidth);
    EXPECT_EQ(sky->h, kPlayfieldHeight);
    EXPECT_EQ(sky->opaquePixels(), sky->w * sky->h) << "the sky must cover the room";
    auto veil = loadPng(framePng("sprRect", 0));
    ASSERT_TRUE(veil);
    // drawn at (320, 570) scaled 21 x 36 about its centre, it must cover the 640 x 1136 snapshot
    EXPECT_GE(veil->w * 21 / 2.0, 320);
    EXPECT_GE(veil->h * 36 / 2.0, 570);
    EXPECT_EQ(veil->opaquePixels(), veil->w * veil->h);
    // the retry highlight lies exactly over the 208 x 208 retry square
    auto hl = loadPng(framePng("sprGameOverB", 0));
    ASSERT_TRUE(hl);
    EXPECT_EQ(hl->w, 208);
    EXPECT_EQ(hl->h, 208);
}

bool opaqueAt(const Image& img, int x, int y) { return img.rgba[(static_cast<std::size_t>(y) * img.w + x) * 4 + 3] >= 128; }

TEST(SpriteFrames, DrawingsAreNotCutAtTheFrameEdge) {
    // Images that fill their frame or run off it on purpose: everything else is a drawing
    // whose outline must close inside its frame, or the cut shows as a flat edge in play.
    const std::set<std::string> meantToFill = {
        "bgsky",          // the sky, the whole room
        "sprRect",        // the veil, stretched over the room
        "sprLabel",       // a plain bar the kit stretches
        "sprGameOverB",   // lies exactly over the 208 x 208 retry square
        "sprBarricata",   // the ground runs on past both sides of the view
        "sprZombieLogo",  // its chains hang from above the view
    };
    for (const std::string& name : gv::kSpriteNames) {
        if (meantToFill.count(name)) continue;
        const int n = static_cast<int>(manifest()["sprites"][name]["frames"].size());
        for (int i = 0; i < n; ++i) {
            auto img = loadPng(framePng(name, i));
            ASSERT_TRUE(img) << name << " " << i;
            int cut = 0;
            for (int x = 0; x < img->w; ++x) cut += opaqueAt(*img, x, 0) + opaqueAt(*img, x, img->h - 1);
            for (int y = 0; y < img->h; ++y) cut += opaqueAt(*img, 0, y) + opaqueAt(*img, img->w - 1, y);
            EXPECT_EQ(cut, 0) << name << " frame " << i << " is cut at its frame edge (" << cut << " pixels)";
        }
    }
}

TEST(SpriteFrames, BarricadeCoversTheWidestViewTheDesktopShows) {
    // The screen fit keeps the view 1.6 x 640 units tall on displays no taller than 3:2
    // and widens it with the display, centred on the room; the barricade stands at x 0.
    struct Display { const char* name; int w, h; };
    const Display displays[] = {{"768 x 1024 window", 768, 1024}, {"4:3 full screen", 1024, 768},
                                {"16:10 full screen", 1920, 1200}, {"16:9 full screen", 1920, 1080}};
    const json& s = manifest()["sprites"]["sprBarricata"];
    auto img = loadPng(framePng("sprBarricata", 0));
    ASSERT_TRUE(img);
    const double ox = s["origin"][0].get<double>(), oy = s["origin"][1].get<double>();
    for (const Display& d : displays) {
        const double r = static_cast<double>(d.h) / d.w;
        const double viewW = r > 1.5 ? kPlayfieldWidth : 1.6 * kPlayfieldWidth / r;
        const double overhang = (viewW - kPlayfieldWidth) / 2;
        EXPECT_GE(ox, overhang) << d.name << ": bare sky left of the barricade";
        EXPECT_GE(img->w - ox, kPlayfieldWidth + overhang) << d.name << ": bare sky right of it";
    }
    // and it is ground all along, with no gap
    const int row = static_cast<int>(oy) + 60;
    ASSERT_LT(row, img->h);
    int holes = 0;
    for (int x = 0; x < img->w; ++x) holes += !opaqueAt(*img, x, row);
    EXPECT_EQ(holes, 0);
}

TEST(SpriteFrames, DigitGlyphsKeepClearOfTheirFrameSides) {
    // a glyph that reaches a side of its frame runs into its neighbour in a counter
    for (int d = 0; d < 10; ++d) {
        auto g = loadPng(framePng("sprDigits", d));
        ASSERT_TRUE(g);
        for (int y = 0; y < g->h; ++y) {
            EXPECT_FALSE(opaqueAt(*g, 0, y)) << d << " row " << y;
            EXPECT_FALSE(opaqueAt(*g, g->w - 1, y)) << d << " row " << y;
        }
    }
}

TEST(SpriteFrames, ScoreDigitsShareOneHeight) {
    auto zero = loadPng(framePng("sprDigits", 0));
    ASSERT_TRUE(zero);
    for (int d = 1; d < 10; ++d) {
        auto g = loadPng(framePng("sprDigits", d));
        ASSERT_TRUE(g);
        EXPECT_EQ(g->h, zero->h) << d;
    }
}

// --------------------------------------------------------------- fonts --
class FontAsset : public ::testing::TestWithParam<std::string> {};

TEST_P(FontAsset, ResolvesToAFileOrASpriteStrip) {
    const std::string& name = GetParam();
    const json& fonts = manifest()["fonts"];
    ASSERT_TRUE(fonts.contains(name)) << name << " is not in the manifest";
    const json& f = fonts[name];
    if (f.contains("sprite")) {
        const std::string sprite = f["sprite"];
        const json& s = manifest()["sprites"][sprite];
        ASSERT_TRUE(s.is_object()) << "glyph sprite " << sprite;
        ASSERT_TRUE(f["first"].is_number_integer());
        EXPECT_GE(f["first"].get<int>(), 32);
        EXPECT_FALSE(s["frames"].empty());
    } else {
        ASSERT_TRUE(f.contains("ttf") && f["ttf"].is_string());
        ASSERT_TRUE(f["size"].is_number());
        EXPECT_GE(f["size"].get<double>(), 8);
        EXPECT_TRUE(findFont(f["ttf"])) << f["ttf"] << " not under /usr/share/fonts";
    }
}

INSTANTIATE_TEST_SUITE_P(CodeNames, FontAsset, ::testing::ValuesIn(gv::kFontNames),
                         [](const auto& info) { return info.param; });

// -------------------------------------------------------------- sounds --
class SoundAsset : public ::testing::TestWithParam<std::string> {};

TEST_P(SoundAsset, IsAValidPcmWav) {
    const std::string& name = GetParam();
    const json& sounds = manifest()["sounds"];
    ASSERT_TRUE(sounds.contains(name)) << name << " is not in the manifest";
    const fs::path p = kAssetDir / sounds[name]["file"].get<std::string>();
    auto wav = readWav(p);
    ASSERT_TRUE(wav) << p << " is not 16-bit PCM WAV at 44100 Hz";
    EXPECT_GT(wav->seconds(), 0.02);
    EXPECT_LT(wav->seconds(), 120.0);
}

INSTANTIATE_TEST_SUITE_P(CodeNames, SoundAsset, ::testing::ValuesIn(gv::kSoundNames),
                         [](const auto& info) { return info.param; });

/// The 16-bit samples of a WAV written as one header and one data chunk (gv-synth's form).
std::vector<std::int16_t> wavSamples(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::vector<unsigned char> b((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    std::vector<std::int16_t> out;
    for (std::size_t at = 12; at + 8 <= b.size();) {
        std::uint32_t len = le32(&b[at + 4]);
        if (!std::memcmp(&b[at], "data", 4)) {
            for (std::size_t i = at + 8; i + 1 < at + 8 + len && i + 1 < b.size(); i += 2)
                out.push_back(static_cast<std::int16_t>(le16(&b[i])));
            break;
        }
        at += 8 + len + (len & 1);
    }
    return out;
}

TEST(SoundLevels, NoCueIsSilentOrClipped) {
    for (const std::string& cue : gv::kSoundNames) {
        auto s = wavSamples(kAssetDir / "sounds" / (cue + ".wav"));
        ASSERT_FALSE(s.empty()) << cue;
        double sum = 0;
        int peak = 0, atFull = 0;
        for (std::int16_t v : s) {
            sum += static_cast<double>(v) * v;
            peak = std::max(peak, std::abs(static_cast<int>(v)));
            atFull += std::abs(static_cast<int>(v)) >= 32767;
        }
        const double rms = std::sqrt(sum / s.size()) / 32767.0;
        EXPECT_GT(rms, 0.02) << cue << " is nearly silent";
        EXPECT_GT(peak, 8000) << cue;
        EXPECT_EQ(atFull, 0) << cue << " clips";
    }
}

TEST(SoundLengths, MusicAndJinglesAreLongerThanEffects) {
    auto len = [](const char* cue) {
        auto w = readWav(kAssetDir / "sounds" / (std::string(cue) + ".wav"));
        return w ? w->seconds() : 0.0;
    };
    EXPECT_GE(len("sndBackground"), 20.0);
    EXPECT_GE(len("snd_logo"), 1.0);
    EXPECT_LE(len("snd_logo"), 5.0) << "the splash lasts 5 seconds";
    EXPECT_GE(len("sound19"), 1.5);
    EXPECT_LT(len("sndClick"), 0.5);
}

// ------------------------------------------ through the engine's own loader --
class EngineAssets : public ::testing::Test {
protected:
    static gv::Assets& loaded() {
        static gv::Assets a = [] {
            gv::Assets x;
            x.load(kAssetDir.string());
            return x;
        }();
        return a;
    }
};

TEST_F(EngineAssets, EveryNameLoadsWithItsFramesMasksAndFiles) {
    const gv::Assets& a = loaded();
    for (const std::string& name : gv::kSpriteNames) {
        const gv::SpriteInfo* s = a.sprite(name);
        ASSERT_NE(s, nullptr) << name;
        EXPECT_EQ(s->frames(), static_cast<int>(manifest()["sprites"][name]["frames"].size())) << name;
        EXPECT_GT(s->width, 0) << name;
        EXPECT_GT(s->height, 0) << name;
        ASSERT_EQ(static_cast<int>(s->masks.size()), s->frames()) << name;
        for (int f = 0; f < s->frames(); ++f) {
            int solid = 0;
            for (auto m : s->mask(f)) solid += m != 0;
            EXPECT_GT(solid, 0) << name << " frame " << f << " has an empty mask";
        }
    }
    for (const std::string& cue : gv::kSoundNames) {
        const std::string path = a.sound(cue);
        EXPECT_FALSE(path.empty()) << cue;
        EXPECT_TRUE(readWav(path)) << cue;
    }
}

TEST(EngineAssetMasks, ReadWhenFirstAskedForOrBetweenFramesTheSameAsFromTheFile) {
    gv::Assets a;
    ASSERT_TRUE(a.load(kAssetDir.string()));
    // Loading gives the sizes and leaves each mask to be read later.
    int pending = 0;
    for (const auto& [name, s] : a.sprites()) {
        ASSERT_EQ(s.maskPending.size(), s.files.size()) << name;
        for (char p : s.maskPending) pending += p != 0;
    }
    ASSERT_GT(pending, 10);
    // A hit test reads its frame at once; a frame read there or between frames is its file's mask.
    const gv::SpriteInfo* cat = a.sprite("sprCat");
    ASSERT_NE(cat, nullptr);
    auto img = loadPng(framePng("sprCat", 1));
    ASSERT_TRUE(img);
    int solid = 0, agree = 0;
    for (int y = 0; y < img->h; ++y)
        for (int x = 0; x < img->w; ++x) {
            const bool want = img->rgba[(static_cast<std::size_t>(y) * img->w + x) * 4 + 3] >= 128;
            solid += want;
            agree += cat->solidAt(1, x, y) == want;
        }
    EXPECT_GT(solid, 0);
    EXPECT_EQ(agree, img->w * img->h);
    EXPECT_FALSE(cat->maskPending[1]);
    EXPECT_TRUE(cat->maskPending[0]);
    // No budget still reads one; a large one reads the rest, and then there is nothing left.
    EXPECT_TRUE(a.readPendingMasks(0));
    EXPECT_FALSE(a.readPendingMasks(1e9));
    EXPECT_FALSE(a.readPendingMasks(1e9));
    for (const auto& [name, s] : a.sprites())
        for (std::size_t f = 0; f < s.files.size(); ++f) {
            EXPECT_FALSE(s.maskPending[f]) << name;
            auto frame = loadPng(s.files[f]);
            ASSERT_TRUE(frame) << s.files[f];
            if (frame->w == s.width && frame->h == s.height) {
                EXPECT_EQ(s.masks[f].size(), static_cast<std::size_t>(s.width) * s.height) << name << " " << f;
            } else {
                EXPECT_TRUE(s.masks[f].empty()) << name << " " << f << ": a frame of another size has no mask";
            }
        }
}

TEST_F(EngineAssets, EveryFontMeasuresText) {
    const gv::Assets& a = loaded();
    for (const std::string& name : gv::kFontNames) {
        const gv::FontInfo* f = a.font(name);
        ASSERT_NE(f, nullptr) << name;
        if (f->sprite.empty()) {
            EXPECT_FALSE(f->ttf.empty()) << name << ": its font file was not found";
        }
        const char* sample = f->sprite.empty() ? "Leaderboard" : "0123456789";
        EXPECT_GT(a.textWidth(name, sample), 20) << name;
        EXPECT_GT(a.textHeight(name, sample), 8) << name;
    }
    // bigger sizes measure bigger
    EXPECT_LT(a.textWidth("bryant_m", "Leaderboard"), a.textWidth("bryant_32", "Leaderboard"));
    EXPECT_LT(a.textWidth("bryant_32", "Leaderboard"), a.textWidth("bryant_48", "Leaderboard"));
    // eight counter digits fit the game-over panel's slot (right edge at +245, slot from -40)
    EXPECT_LE(a.textWidth("fntScore", "88888888"), 285);
}

TEST_F(EngineAssets, GameOverCountersStayInsideTheirSlots) {
    // The panel draws "00000000" in grey and the score over it, right edges at +245; its slots
    // start at -40 with rounded corners, so eight digits of any kind keep a margin inside.
    constexpr double kCounterRight = 245, kSlotLeft = -40, kMargin = 8;
    for (char d = '0'; d <= '9'; ++d) {
        const std::string counter(8, d);
        EXPECT_GE(kCounterRight - loaded().textWidth("fntScore", counter), kSlotLeft + kMargin) << counter;
    }
}

TEST_F(EngineAssets, CounterDigitsAreTabularSoEachCoversTheZeroBeneath) {
    // The panel writes the score right-aligned over a grey "00000000": with digits of one width,
    // the k-th digit from the right of any number stands on the k-th zero, whatever the digits.
    const gv::Assets& a = loaded();
    const double cell = a.textWidth("fntScore", "00") - a.textWidth("fntScore", "0");
    ASSERT_GT(cell, 0);
    for (const char* number : {"46", "1", "11111111", "7", "90210", "88888888"}) {
        SCOPED_TRACE(number);
        const std::string n = number;
        const std::string zeros(n.size(), '0');
        EXPECT_DOUBLE_EQ(a.textWidth("fntScore", n), a.textWidth("fntScore", zeros));
        for (size_t i = 0; i < n.size(); ++i)
            EXPECT_DOUBLE_EQ(a.textWidth("fntScore", n.substr(i)), a.textWidth("fntScore", zeros.substr(i)))
                << "the digit " << n[i] << " starts on its zero";
    }
}

TEST_F(EngineAssets, PausedTitleHasALightPlaqueBehindIt) {
    // Paused, the game draws sprPause frame 1 at the button's place and then writes "Paused" in
    // black, centred on x 320 with its top 10 below the button's y, over a 0.8 black veil:
    // the word is readable only on something light of the frame's own.
    const gv::Assets& a = loaded();
    const gv::SpriteInfo* s = a.sprite("sprPause");
    ASSERT_NE(s, nullptr);
    auto img = loadPng(framePng("sprPause", 1));
    ASSERT_TRUE(img);
    const double w = a.textWidth("fnt_PauseTitle", "Paused"), h = a.textHeight("fnt_PauseTitle", "Paused");
    ASSERT_GT(w, 0);
    const int left = static_cast<int>(std::floor(320 - w / 2 + s->originX));
    const int right = static_cast<int>(std::ceil(320 + w / 2 + s->originX));
    const int top = static_cast<int>(std::floor(10 + s->originY));
    // the glyphs' own box: the cap height of a 64-pixel face is well inside the line's height
    const int bottom = static_cast<int>(std::ceil(10 + s->originY + h * 0.75));
    ASSERT_GE(left, 0);
    ASSERT_LE(right, img->w);
    ASSERT_LE(bottom, img->h);
    int dark = 0;
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x) {
            const unsigned char* p = &img->rgba[(static_cast<std::size_t>(y) * img->w + x) * 4];
            const int luma = (p[0] * 3 + p[1] * 6 + p[2]) / 10;
            dark += p[3] < 250 || luma < 0xB0;
        }
    // a few pixels of the plaque's highlight or outline may cross the box; the word's ground is light
    EXPECT_LT(dark, (right - left) * (bottom - top) / 50) << "of " << (right - left) * (bottom - top);
    // frame 0, the button the player presses, takes no more than the top-left corner
    auto button = loadPng(framePng("sprPause", 0));
    ASSERT_TRUE(button);
    for (int y = 0; y < button->h; ++y)
        for (int x = 120; x < button->w; ++x) ASSERT_FALSE(opaqueAt(*button, x, y)) << x << "," << y;
}

// --------------------------------------------- the checks reject bad files --
class BrokenFiles : public ::testing::Test {
protected:
    fs::path dir = fs::temp_directory_path() / "gv_assets_test";
    void SetUp() override { fs::create_directories(dir); }
    void TearDown() override { fs::remove_all(dir); }
    fs::path write(const std::string& name, const std::vector<unsigned char>& bytes) {
        fs::path p = dir / name;
        std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        return p;
    }
    static std::vector<unsigned char> wav(int channels, int rate, int bits, std::uint32_t dataBytes,
                                          std::size_t actual) {
        std::vector<unsigned char> b;
        auto s = [&](const char* t) { for (int i = 0; i < 4; ++i) b.push_back(static_cast<unsigned char>(t[i])); };
        auto u32 = [&](std::uint32_t v) { for (int i = 0; i < 4; ++i) b.push_back((v >> (8 * i)) & 0xff); };
        auto u16 = [&](std::uint16_t v) { b.push_back(v & 0xff); b.push_back(v >> 8); };
        s("RIFF"); u32(36 + dataBytes); s("WAVE"); s("fmt "); u32(16); u16(1);
        u16(static_cast<std::uint16_t>(channels)); u32(rate); u32(rate * channels * bits / 8);
        u16(static_cast<std::uint16_t>(channels * bits / 8)); u16(static_cast<std::uint16_t>(bits));
        s("data"); u32(dataBytes);
        b.resize(b.size() + actual, 0);
        return b;
    }
};

TEST_F(BrokenFiles, WavChecksRejectWrongFormatsAndTruncation) {
    struct Case { const char* what; int ch, rate, bits; std::uint32_t data; std::size_t actual; bool ok; };
    const Case cases[] = {
        {"good mono", 1, 44100, 16, 400, 400, true},
        {"good stereo", 2, 44100, 16, 400, 400, true},
        {"8-bit", 1, 44100, 8, 400, 400, false},
        {"22050 Hz", 1, 22050, 16, 400, 400, false},
        {"truncated data", 1, 44100, 16, 400, 100, false},
        {"no samples", 1, 44100, 16, 0, 0, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(readWav(write("c.wav", wav(c.ch, c.rate, c.bits, c.data, c.actual))).has_value(), c.ok) << c.what;
    EXPECT_FALSE(readWav(write("text.wav", {'h', 'e', 'l', 'l', 'o'})));
}

TEST_F(BrokenFiles, PngCheckRejectsNonImages) {
    EXPECT_FALSE(loadPng(write("bad.png", {0x89, 'P', 'N', 'G', 0, 1, 2})));
    EXPECT_FALSE(loadPng(dir / "missing.png"));
    EXPECT_FALSE(findFont("NoSuchFont-Bold.ttf"));
    EXPECT_TRUE(findFont("DejaVuSans-Bold.ttf"));
}

}  // namespace
