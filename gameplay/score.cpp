// gameplay/score.cpp: the scoring table, addScore, and the score display's slide and digits.
#include "gameplay/score.hpp"
#include "engine/rate.hpp"
#include "engine/world.hpp"
#include "frame/digits.hpp"
#include "frame/globals.hpp"
#include "frame/sound.hpp"
#include <array>
#include <cmath>

namespace gv {

// Turns a hit's combo count into points, a sound and a colour, all taken from one table row.
// addScore puts the points into the shared globals and the colour into each live objScore. The
// display keeps no copy of the score but reads the global at every draw.
GV_REGISTER_KIND(objScore);

namespace {
constexpr int kNearPriority = 5;   // combo sounds heard at the cat
constexpr int kPlainPriority = 0;  // the top combo's fanfare, heard everywhere alike
constexpr double kScoreDepth = -100;  // over the playfield's moving things

// Combo 1, 2, 3, 4, and 5 or more.
constexpr std::array<ComboRow, 5> kComboTable{{
    {1, 0xFFFFFF, "sndCombo1", true, kNearPriority},
    {10, 0x00FF00, "sndCombo2", true, kNearPriority},
    {25, 0xFF0000, "sndCombo3", true, kNearPriority},
    {50, 0xFFFF00, "sndCombo4", true, kNearPriority},
    {100, 0xC0C0C0, "sndCombo4", false, kPlainPriority},
}};
}  // namespace

const ComboRow& comboRow(int combo) {
    const int last = static_cast<int>(kComboTable.size()) - 1;
    // Clamped at both ends so the index stays in the table: combo 0 gives row 0, 3 gives row 2, 9
    // gives row 4.
    const int row = combo < 1 ? 0 : (combo - 1 > last ? last : combo - 1);
    return kComboTable[static_cast<size_t>(row)];
}

void addScore(int combo, double catX, double catY) {
    const ComboRow& row = comboRow(combo);
    Globals& g = global();
    g.score += row.points;
    if (audioOn()) {
        if (row.positioned)
            playPositioned(row.sound, catX, catY, false, row.priority);
        else
            playPlain(row.sound, row.priority);
    }
    world().each<objScore>([&](objScore& s) { s.color = row.color; });
    // Adds the count itself, not one per hit: hits at 1, 2 and 3 add 6.
    g.combo += combo;
}

void objScore::onCreate() {
    x = kStartX;
    y = world().view().y + kBelowTop;
    color = kWhite;
    font = "fntScore";
    depth = kScoreDepth;
}

void objScore::onStep() {
    // The last step isn't trimmed: at 60 frames per second x goes from about 1.7 to 13.3 and stays
    // there.
    if (x < kRestX) x += perFrame(kSlideSpeed);
}

void objScore::onDraw(Canvas& canvas) {
    canvas.setFont(font);
    canvas.setAlign(HAlign::Left, VAlign::Top);
    canvas.text(x, y, wholeDigits(std::fabs(std::floor(global().score))), color);
}

void objScore::fields(FieldVisitor& v) {
    Super::fields(v);
    // The visitor works on a double, so copying back lets a value it sets reach color.
    double c = color;
    v("color", c);
    color = static_cast<Color>(c);
    v("font", font);
}

}  // namespace gv
