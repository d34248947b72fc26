// gameplay/score.hpp: scoring a cat's hit (points, combo sound, display colour, combo total)
// and the score display objScore. Events of objScore: create, step, draw.
#pragma once
#include "engine/canvas.hpp"
#include "engine/entity.hpp"

namespace gv {

/// One row of the scoring table: what a hit with a combo count brings.
struct ComboRow {
    int points;          ///< added to the run score
    Color color;         ///< the score display's colour afterwards
    const char* sound;   ///< the combo cue (gate `audio`)
    bool positioned;     ///< played at the cat's position (priority 5), or plain (priority 0)
    int priority;
};
/// The row for a combo count (1 or more; 5 and above share the last row).
const ComboRow& comboRow(int combo);

/// Scores one hit of a cat at (catX, catY) with its combo count after the hit: points to
/// `score`, the combo sound, the display colour, then the count to the global `combo`.
void addScore(int combo, double catX, double catY);

/// The score display: slides in from the left at the top of the view and shows `score`.
class objScore final : public Entity {
    GV_KIND(objScore, Entity)
public:
    static constexpr double kStartX = -500;     ///< units, the left edge at creation
    static constexpr double kRestX = 8;         ///< units, the slide stops at or beyond this
    static constexpr double kSlideSpeed = 700;  ///< units per second
    static constexpr double kBelowTop = 2;      ///< units below the view's top edge

    Color color = kWhite;          ///< colour of the digits, set by every scored hit
    std::string font = "fntScore"; ///< digit font from the glyph sprite sprDigits, 2 units apart

    void onCreate() override;
    void onStep() override;
    void onDraw(Canvas& canvas) override;
    void fields(FieldVisitor& v) override;
};

}  // namespace gv
