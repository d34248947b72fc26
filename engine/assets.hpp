// engine/assets.hpp: the asset manifest: sprites (sizes, origins, outlines),
// fonts (metrics), sound files and paths, shared by every backend.
#pragma once
#include "engine/path.hpp"
#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace gv {

struct SpriteInfo {
    std::string name;
    int width = 0, height = 0;       ///< pixels (= units)
    double originX = 0, originY = 0;
    bool precise = true;             ///< outline from the alpha mask, else the box
    std::vector<std::string> files;  ///< PNG per frame
    /// Per frame, 1 where opaque (empty: the whole box counts). A loaded sprite's masks are
    /// read from their PNGs when first asked for (mask()), not all at the start: decoding every
    /// frame is most of the time to the first frame, and the splash hit-tests almost none.
    mutable std::vector<std::vector<std::uint8_t>> masks;
    /// Per frame, whether its mask still waits to be read from files[frame].
    mutable std::vector<char> maskPending;
    int frames() const { return static_cast<int>(files.size()); }
    /// Frame `frame`'s mask, read now if it is still pending; empty out of range.
    const std::vector<std::uint8_t>& mask(int frame) const;
    /// Whether frame `frame` is opaque at pixel (px, py).
    bool solidAt(int frame, int px, int py) const;
};

struct FontInfo {
    std::string name;
    std::string ttf;        ///< resolved TTF path, or empty for a sprite font
    int size = 16;          ///< pixel size
    std::string sprite;     ///< sprite font: one frame per glyph from `first`
    int first = 32;
    bool proportional = true;
    int sep = 0;
};

class Assets {
public:
    /// Loads dir/manifest.json and every frame's PNG size (the masks come later, see
    /// SpriteInfo::mask). Missing ones are logged, not fatal.
    bool load(const std::string& dir);
    /// Reads pending masks until `budgetMs` has passed; false once none is left. A window
    /// calls it between frames, so that no later hit test waits for a file.
    bool readPendingMasks(double budgetMs);
    const std::string& dir() const { return dir_; }
    const SpriteInfo* sprite(const std::string& name) const;
    const FontInfo* font(const std::string& name) const;
    /// Path of a cue's WAV file, or empty.
    std::string sound(const std::string& cue) const;
    /// A path by name (points relative to its first), or nullptr.
    const Path* path(const std::string& name) const;
    const std::map<std::string, SpriteInfo>& sprites() const { return sprites_; }
    const std::map<std::string, FontInfo>& fonts() const { return fonts_; }
    const std::map<std::string, std::string>& sounds() const { return sounds_; }
    /// Adds a sprite at run time (images made from surfaces).
    void addSprite(SpriteInfo s) {
        sprites_[s.name] = std::move(s);
        ++version_;
    }
    void removeSprite(const std::string& name) {
        sprites_.erase(name);
        ++version_;
    }
    /// Changes with every load, addition and removal of a sprite (never 0), so that a record
    /// looked up before is known to be still the one its name gives.
    unsigned long version() const { return version_; }

    double textWidth(const std::string& font, const std::string& text) const;
    double textHeight(const std::string& font, const std::string& text) const;
    /// Width of one glyph and the line height of a font, in units.
    double glyphAdvance(const FontInfo& f, std::uint32_t codepoint) const;
    double lineHeight(const FontInfo& f) const;

private:
    std::string dir_;
    std::map<std::string, SpriteInfo> sprites_;
    unsigned long version_ = 1;
    bool masksPending_ = false;
    std::map<std::string, FontInfo> fonts_;
    std::map<std::string, std::string> sounds_;
    std::map<std::string, Path> paths_;
    mutable std::map<std::string, std::map<std::uint32_t, double>> advances_;
    mutable std::map<std::string, double> lineHeights_;
    /// The sprites by name, hashed: looked up many times a frame, and most names share their
    /// first letters, which a search of the ordered map compares again at each step. Made
    /// again from sprites_ whenever the version moved.
    mutable std::unordered_map<std::string_view, const SpriteInfo*> spriteIndex_;
    mutable unsigned long spriteIndexVersion_ = 0;
    /// A font's line height by its name (16 for an unknown font).
    double fontLineHeight(const std::string& font) const;
    struct HeightMemo {
        std::string font;
        unsigned long assetsVersion = 0;  ///< 0: nothing remembered (a version is never 0)
        double height = 0;
    };
    mutable std::array<HeightMemo, 4> heightMemo_{};
    mutable std::size_t heightMemoNext_ = 0;
};

/// The process's asset set (inline: asked for at nearly every lookup of a frame).
inline Assets& assets() {
    static Assets a;
    return a;
}
/// Where the built assets are: GRAVANTA_ASSETS when set, else the first folder holding a
/// manifest of findAssetDir(the running program's folder, the install's data folder).
std::string defaultAssetDir();
/// The first of exeDir/../share/games/gravanta (an installed program), exeDir/assets (the build
/// tree) and installDir that holds manifest.json; the first of them when none does. Never
/// a source tree: the built assets are found from where the program is, not where it was built.
std::string findAssetDir(const std::string& exeDir, const std::string& installDir);
/// Splits UTF-8 into code points.
std::vector<std::uint32_t> utf8Decode(const std::string& s);

}  // namespace gv
