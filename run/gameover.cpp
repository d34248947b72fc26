// run/gameover.cpp: the game-over panel (bookkeeping at creation, slide, retry square, Back,
// eight-digit counters) and its home button (slide, pressed look, home on release).
#include "run/gameover.hpp"
#include "engine/rate.hpp"
#include "engine/world.hpp"
#include "frame/control.hpp"
#include "frame/digits.hpp"
#include "frame/globals.hpp"
#include "frame/sound.hpp"
#include "run/life.hpp"
#include "run/savescore.hpp"
#include "run/startgame.hpp"
#include <string>

namespace gv {

GV_REGISTER_KIND(objGameOver);
GV_REGISTER_KIND(objGameOver_home);

namespace {
// A smaller depth lies nearer the viewer, so the home button at -1101 draws over the panel at
// -1100, and both over the lives display at -900.
constexpr double kPanelDepth = -1100;  // over the playfield and the run's displays
constexpr double kHomeDepth = -1101;
constexpr int kJinglePriority = 10;
constexpr double kJingleGain = 1;
constexpr const char* kTileTitle = "Best Score:";
constexpr const char* kDigitFont = "fntScore";
constexpr const char* kStandardFont = "fnt_Standard";
constexpr const char* kBlankCounter = "00000000";
constexpr Color kLeadingZeros = 0x404040;
constexpr double kCounterRight = 245;  // right edge of both counters, from x
constexpr double kScoreTop = -52, kBestTop = 67;  // tops of the counters, from y
// Steps of 600 / R and 400 / R add up with rounding: within this of a stop line is on it.
constexpr double kStopSlack = 1e-6;

/// A score written as a whole number.
std::string whole(double v) { return wholeDigits(v); }
}  // namespace

void goHome() {
    world().audio().stopAll();
    world().gotoRoom("roomArcade");
}

// The square is measured from the panel's current position, so it slides with it. With the panel
// at (320, 570) it spans 70 to 278 across and 467 to 675 down.
bool objGameOver::insideRetry(double px, double py) const {
    const double left = x + kRetryLeft, top = y + kRetryTop;
    return px >= left && px <= left + kRetrySize && py >= top && py <= top + kRetrySize;
}

void objGameOver::onCreate() {
    World& w = world();
    sprite = "sprGameOver";
    imageSpeed = 0;
    depth = kPanelDepth;
    setGameMode("gameover");
    // Comes before the tile title, which shows hiscore as it stands after this call.
    saveScore(localscore, hiscore);
    if (w.system().platformCode() == kPlatformWindowsPhone) w.system().setTileTitle(kTileTitle + whole(hiscore));
    SoundId jingle = playPlain("sound19", kJinglePriority);
    w.audio().setGain(jingle, kJingleGain);
    over = 0;
    w.create<objGameOver_home>(0, objGameOver_home::kStartY);
}

// The last step may overshoot, and y is not clamped back. From -600 at 60 frames a second, each
// step is 10 units: step 116 reaches 560 and step 117 rests at 570.
void objGameOver::onStep() {
    if (y < kStopY - kStopSlack) y += perFrame(kSlideSpeed);
}

// Recomputed on every hold event, so dragging off the square clears the flag and the release then
// does nothing.
void objGameOver::onHold() {
    const InputState& in = world().input();
    over = insideRetry(in.pointerX, in.pointerY) ? 1 : 0;
}

void objGameOver::onRelease() {
    if (over == 1) retry();
    over = 0;
}

// The home button is an entity of its own and would stay over the new run if only the panel went.
// The panel destroys itself last.
void objGameOver::retry() {
    startGame();
    if (audioOn()) playPlain("sndClick", 0);
    removeEvery<objGameOver_home>();
    world().destroy(*this);
}

void objGameOver::onKey(int key) {
    if (key == vk::back) goHome();
    else stepFocus(focusStepOfKeyNow(key));
}

void objGameOver::onPadButton(int button) { stepFocus(focusStepOfPad(button)); }

// A press with the home button focused but gone falls through to a retry; a move without the
// button is ignored.
void objGameOver::stepFocus(FocusStep s) {
    if (s == FocusStep::None) return;
    objGameOver_home* home = world().first<objGameOver_home>();
    if (s == FocusStep::Press) {
        if (focus == 1 && home) goHome();
        else retry();
        return;
    }
    if (!home) return;
    // The order must match the values of focus: index 0 is the retry square, 1 the home button.
    const std::vector<FocusBox> places = {retryBox(), boxOf(*home)};
    focus = moveFocus(places, focus, s);
}

FocusBox objGameOver::retryBox() const {
    return {x + kRetryLeft, y + kRetryTop, x + kRetryLeft + kRetrySize, y + kRetryTop + kRetrySize};
}

void objGameOver::onDraw(Canvas& canvas) {
    canvas.sprite(sprite, 0, x, y);
    canvas.setFont(kDigitFont);
    canvas.setAlign(HAlign::Right, VAlign::Top);
    const double right = x + kCounterRight;
    // Grey zeros go down first and the right-aligned number covers their end: 1250 leaves four
    // grey zeros showing before it.
    canvas.text(right, y + kScoreTop, kBlankCounter, kLeadingZeros);
    canvas.text(right, y + kBestTop, kBlankCounter, kLeadingZeros);
    canvas.text(right, y + kScoreTop, whole(localscore), kWhite);
    canvas.text(right, y + kBestTop, whole(hiscore), kWhite);
    if (over == 1) canvas.sprite("sprGameOverB", 0, x + kRetryLeft, y + kRetryTop);
    if (focus == 0) drawFocusRing(canvas, retryBox());
    // Puts back the font and alignment, which would otherwise carry over to later drawing on this
    // canvas.
    canvas.setFont(kStandardFont);
    canvas.setAlign(HAlign::Left, VAlign::Top);
}

void objGameOver_home::onCreate() {
    sprite = "sprGameOverHome";
    imageSpeed = 0;
    depth = kHomeDepth;
    x = kX;
    frame = 0;
}

// From 1500 at 60 frames a second, 111 steps of 6.67 units land on 760 give or take rounding; the
// slack prevents a 112th.
void objGameOver_home::onStep() {
    if (y > kStopY + kStopSlack) y -= perFrame(kSlideSpeed);
}

void objGameOver_home::onPress() { frame = 1; }

void objGameOver_home::onLeave() { frame = 0; }

void objGameOver_home::onRelease() { goHome(); }

void objGameOver_home::onDraw(Canvas& canvas) {
    imageIndex = frame;  // the outline follows the frame shown
    canvas.sprite(sprite, frame, x, y);
    // The focus is kept by the panel, so without a panel no ring is drawn.
    if (const objGameOver* panel = world().first<objGameOver>(); panel && panel->focus == 1)
        drawFocusRing(canvas, boxOf(*this));
}

}  // namespace gv
