// frame/asset_names.hpp: every sprite, font and sound cue name that the game's code draws or plays.
// No events: constant tables, checked against the asset manifest by the asset tests.
#pragma once

#include <string>
#include <vector>

namespace gv {

/// A sprite and the number of frames the code needs from it (frames 0 .. minFrames-1).
struct RequiredFrames {
    std::string sprite;
    int minFrames;
};

/// Every sprite the code names (playfield, splash, interface and particle images).
extern const std::vector<std::string> kSpriteNames;
/// Every font the code selects, by its manifest name (TrueType fonts and sprite fonts).
extern const std::vector<std::string> kFontNames;
/// Every sound cue the code plays, by its manifest name.
extern const std::vector<std::string> kSoundNames;
/// Sprites whose frame numbers the code uses, with the least frame count each needs.
extern const std::vector<RequiredFrames> kRequiredFrames;

/// A colour the code draws texts or tints sprites with, and where (for the art gallery).
struct NamedColour {
    std::string use;
    unsigned rgb;  ///< 0xRRGGBB
};

/// Every text colour the code uses.
extern const std::vector<NamedColour> kTextColours;
/// Every tint the code gives a sprite (windows, window buttons, the disabled button, the veil).
extern const std::vector<NamedColour> kTintColours;

/// Number of combo pop-up frames (frame c-1 shows combo c); higher combos show the last one.
inline constexpr int kComboPopupFrames = 9;
/// Frames of the lives display: frame n shows n spare lives, 0 to 5.
inline constexpr int kLifeFrames = 6;
/// Frames of the cloud image; the clouds use frames 1 to 8.
inline constexpr int kCloudFrames = 9;
/// Parachute colours of kind-1 zombies (frame p of sprParachute_1).
inline constexpr int kParachuteColours = 6;
/// Frame of the cat sprite that a cat shows.
inline constexpr int kCatFrame = 3;

}  // namespace gv
