// engine/canvas.hpp: what the game draws with. A backend turns these calls into
// pixels (desktop) or into a record of draw calls (headless).
#pragma once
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

/// The drawing interface. Coordinates are in the current layer's units: room
/// units through the view for the playfield, the overlay's logical units for
/// the overlay, pixels of the surface while a surface is the target. Angles
/// are degrees counter-clockwise.
class Canvas {
public:
    virtual ~Canvas() = default;

    /// The world sets the view and the overlay's logical size before each frame's drawing.
    virtual void setView(const View& view, double overlayW, double overlayH) = 0;
    /// The layer later calls go to: the playfield through the view, or the overlay.
    virtual void setLayer(Layer layer) = 0;
    /// The colour the screen shows where nothing is drawn (where a view reaches past the
    /// room's pictures); black until the game sets one, then kept from frame to frame.
    virtual void setBackdrop(Color color) = 0;

    /// Draws frame `frame` of sprite `sprite` with its origin at (x, y).
    virtual void sprite(const std::string& sprite, int frame, double x, double y,
                        double xscale = 1, double yscale = 1, double angle = 0,
                        Color color = kWhite, double alpha = 1) = 0;
    /// Draws a sprite's frame stretched from (x, y) by (xscale, yscale),
    /// ignoring its origin (backgrounds).
    virtual void background(const std::string& sprite, double x, double y,
                            double xscale, double yscale, Color color = kWhite,
                            double alpha = 1) = 0;
    /// A line of the given width in units.
    virtual void line(double x1, double y1, double x2, double y2, double width, Color color,
                      double alpha = 1) = 0;
    /// A filled axis-aligned rectangle from (x1, y1) to (x2, y2).
    virtual void rect(double x1, double y1, double x2, double y2, Color color, double alpha = 1) = 0;
    /// Text in the current font and alignment; '#' breaks a line.
    virtual void text(double x, double y, const std::string& text, Color color, double alpha = 1) = 0;
    /// Text shaded from four corner colours: top-left, top-right, bottom-right, bottom-left.
    virtual void text4(double x, double y, const std::string& text, Color c1, Color c2, Color c3,
                       Color c4, double alpha = 1) = 0;
    /// Text scaled and turned (degrees counter-clockwise).
    virtual void textTransformed(double x, double y, const std::string& text, double xscale,
                                 double yscale, double angle, Color color, double alpha = 1) = 0;

    /// The current text style, kept from call to call and from frame to frame.
    virtual void setFont(const std::string& font) = 0;
    virtual void setAlign(HAlign h, VAlign v) = 0;
    virtual const std::string& font() const = 0;

    /// Creates an off-screen image of w by h pixels, transparent; returns its id (> 0).
    virtual int createSurface(int w, int h) = 0;
    /// Makes the surface the target of later calls, or the screen again for 0.
    virtual void setTarget(int surface) = 0;
    /// Draws a surface with its top-left at (x, y).
    virtual void surface(int surface, double x, double y, double xscale = 1, double yscale = 1,
                         Color color = kWhite, double alpha = 1) = 0;
    virtual void freeSurface(int surface) = 0;
    /// Makes a new sprite named `name` (one frame) from a rectangle of a
    /// surface, with its origin at (ox, oy).
    virtual void spriteFromSurface(const std::string& name, int surface, int x, int y, int w,
                                   int h, double ox, double oy) = 0;
    /// Forgets a sprite made from a surface.
    virtual void deleteSprite(const std::string& name) = 0;
};

/// Text metrics of the current asset set, shared by every backend: width and
/// height of a text in a font, in units, with '#' as a line break.
double textWidth(const std::string& font, const std::string& text);
double textHeight(const std::string& font, const std::string& text);

}  // namespace gv
