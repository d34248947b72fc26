// engine/canvas.hpp: what the game draws with. A backend turns these calls into
// pixels (desktop) or into a record of draw calls (headless).
#pragma once
#include "engine/calls.hpp"
#include <cstdint>
#include <string>

namespace gv {

/// An RGB colour, 0xRRGGBB.
using Color = std::uint32_t;
inline constexpr Color kWhite = 0xFFFFFF;
inline constexpr Color kBlack = 0x000000;

enum class HAlign { Left, Center, Right };
enum class VAlign { Top, Middle, Bottom };
enum class Layer { Room, Overlay, Surface };

/// The one view: the rectangle of the room shown (room units) and the port
/// that shows it (pixels).
struct View {
    double x = 0, y = 0, w = 640, h = 1136;
    int portW = 640, portH = 1136;
    bool enabled = true;
};

/// The drawing interface: the calls of engine/platform_calls.inc's Canvas part.
class Canvas {
public:
    virtual ~Canvas() = default;
#define GV_CANVAS_CALL GV_PURE_CALL
#include "engine/platform_calls.inc"
};

/// Text metrics of the current asset set, shared by every backend: width and
/// height of a text in a font, in units, with '#' as a line break.
double textWidth(const std::string& font, const std::string& text);
double textHeight(const std::string& font, const std::string& text);

}  // namespace gv
