// tests/kit_test.cpp: the widget kit: binding and following, focus and depth, dragging, the
// hit test, and each control's press, release and look.
#include "engine/assets.hpp"
#include "engine/world.hpp"
#include "frame/control.hpp"
#include "tests/fixture.hpp"
#include "ui/kit/button.hpp"
#include "ui/kit/checkbox.hpp"
#include "ui/kit/label.hpp"
#include "ui/kit/metrics.hpp"
#include "ui/kit/switch.hpp"
#include "ui/kit/textbox.hpp"
#include "ui/kit/titled_window.hpp"
#include "ui/kit/ui_hook.hpp"
#include <algorithm>

namespace gv::test {
namespace {

/// A cover at a chosen depth: any entity with an outline on top of a control.
class kitCover final : public Entity {
    GV_KIND(kitCover, Entity)
public:
    // A sprite gives the cover the outline that the hit test looks at. The depth is left to each
    // test, which must set it below the control's, since the smaller depth lies in front.
    void onCreate() override {
        sprite = "sprRect";
        imageSpeed = 0;
    }
};
GV_REGISTER_KIND(kitCover);

/// Kit entities far off the playfield, where nothing of the arcade room lies.
class KitTest : public GameFixture {
protected:
    // Far enough out that tests can also step back from it: the loose button stands at 5000 - 3000
    // = 2000, and a drag goes out to 3000.
    static constexpr double kAway = 5000;

    // The final take() empties what starting the game recorded, so that clicks, dialogs and log
    // lines counted in a test come from the test itself.
    void SetUp() override {
        start();
        setGameMode("ingame");  // nothing of the home screen answers
        platform.take();
    }
    /// A titled window with the game's window picture, its top-left corner area at (x, y).
    Window_Base& window(double wx, double wy, double depth = 0) {
        // Components look for their window while they are being created, so a test has to make the
        // window, with its sprite, before anything that should bind to it.
        auto& w = world->create<Window_Base>(wx, wy);
        w.sprite = "win_windowZombie";
        w.depth = depth;
        return w;
    }
    template <class T> T& on(double cx, double cy) { return world->create<T>(cx, cy); }
    /// A point well inside an entity's outline: its sprite's centre.
    static std::pair<double, double> centre(const Entity& e) {
        // An entity's x and y mark its sprite's origin, so the origin is taken off first: at x
        // 5000 with origin 10 and width 40, the centre is 5000 - 10 + 20 = 5010. The entity must
        // have a loaded sprite, and scaling is not counted.
        const SpriteInfo* s = assets().sprite(e.sprite);
        return {e.x - s->originX + s->width / 2.0, e.y - s->originY + s->height / 2.0};
    }
    void pointAt(const Entity& e) {
        auto [px, py] = centre(e);
        platform.pointer(px, py);
    }
    // Acts wherever the pointer already is, so place it first. The frame that follows lets the
    // controls answer before the test reads them.
    void press() {
        platform.press();
        frames(1);
    }
    void release() {
        platform.release();
        frames(1);
    }
    // Press and release fall in two separate frames, so a control sees both. Focus and raising a
    // window come with the release, a switch's toggle with the press.
    void tap(const Entity& e) {
        pointAt(e);
        press();
        release();
    }
    // Taking the records also empties them: a second call counts what came after the first, and
    // log lines or dialogs not yet read are gone.
    int clicks() { return GameFixture::clicks(platform.take()); }
    // Gives the first match, or null if the text was not drawn. The pointer leads into the
    // platform's own list, so read it before running another frame.
    const DrawCall* textDrawn(const std::string& text) {
        for (const auto& c : platform.drawn())
            if (c.op == "text" && c.text == text) return &c;
        return nullptr;
    }
};

TEST_F(KitTest, ComponentsBindToTheWindowUnderThemAndFollowItInFront) {
    auto& w = window(kAway, kAway, -100);
    auto& b = on<Button_Base>(kAway + 100, kAway + 200);
    auto& loose = on<Button_Base>(kAway - 3000, kAway);
    EXPECT_EQ(b.window_owner, w.ref());
    EXPECT_FALSE(loose.window_owner) << "no window there";
    // The window is moved by its fields alone, and the button catches up in the next frame: 5100 +
    // 30 = 5130 across, 5200 - 20 = 5180 down, and depth -100 - 5 = -105, just in front of its
    // window.
    w.x += 30;
    w.y -= 20;
    frames(1);
    EXPECT_DOUBLE_EQ(b.x, kAway + 130);
    EXPECT_DOUBLE_EQ(b.y, kAway + 180);
    EXPECT_DOUBLE_EQ(b.depth, -105);
    EXPECT_DOUBLE_EQ(loose.x, kAway - 3000) << "an unbound component keeps its place";
    // The label lies over the window, which is now at (5030, 4980), so its empty owner comes from
    // its kind and not from its place.
    auto& label = on<Label_Base>(kAway + 100, kAway + 300);
    EXPECT_FALSE(label.window_owner) << "a label never binds";
    frames(1);
    EXPECT_DOUBLE_EQ(label.x, kAway + 100);
}

TEST_F(KitTest, APressOnTheRearWindowBringsItToTheFront) {
    auto& a = window(kAway, kAway);
    auto& b = window(kAway + 1000, kAway);
    auto& ca = on<Button_Base>(kAway + 100, kAway + 300);
    auto& cb = on<Button_Base>(kAway + 1100, kAway + 300);
    // The bare surface of b: low in its body, away from its button.
    platform.pointer(kAway + 1300, kAway + 700);
    press();
    // Both windows began at depth 0. The one pressed goes to -10000 and the other to -5000, which
    // leaves room between them for the components of the rear one.
    EXPECT_DOUBLE_EQ(b.depth, -10000);
    EXPECT_DOUBLE_EQ(a.depth, -5000);
    EXPECT_EQ(b.focused, 1);
    EXPECT_EQ(a.focused, 0);
    // The buttons are read a frame after their windows, once they have followed to 5 in front:
    // -10000 - 5 and -5000 - 5.
    frames(1);
    EXPECT_DOUBLE_EQ(cb.depth, -10005);
    EXPECT_DOUBLE_EQ(ca.depth, -5005);
    release();
    // A release on a's button gives it the focus and brings a to the front.
    tap(ca);
    EXPECT_EQ(ca.focused, 1);
    EXPECT_EQ(cb.focused, 0);
    EXPECT_DOUBLE_EQ(a.depth, -10000);
    EXPECT_DOUBLE_EQ(b.depth, -5000);
}

TEST_F(KitTest, APressOnAComponentNeitherRaisesNorDragsItsWindow) {
    auto& w = window(kAway, kAway, -100);
    auto& b = on<Button_Base>(kAway + 100, kAway + 300);
    // After this frame the button stands at -105 against the window's -100, so the press finds the
    // button on top and the window leaves it alone.
    frames(1);
    pointAt(b);
    press();
    EXPECT_EQ(w.dragging, 0);
    EXPECT_DOUBLE_EQ(w.depth, -100);
    EXPECT_EQ(static_cast<int>(b.imageIndex), 1) << "pressed look";
    release();
    EXPECT_EQ(static_cast<int>(b.imageIndex), 0);
}

TEST_F(KitTest, ACoveredReleaseMovesNoFocusButTheButtonLooksNormalAgain) {
    auto& w = window(kAway, kAway, -100);
    auto& b = on<Button_Base>(kAway + 100, kAway + 300);
    frames(1);
    auto [px, py] = centre(b);
    auto& cover = on<kitCover>(px, py);
    // Lies in front of the button at -105, and would even of one on the frontmost window, at
    // -10005.
    cover.depth = -20000;
    b.imageIndex = 1;  // as if pressed before the cover came
    platform.pointer(px, py);
    press();
    EXPECT_EQ(static_cast<int>(b.imageIndex), 1);
    release();
    // Focus and raising need a hit, but the return to the normal look does not. If it did, a
    // button covered while held down would go on looking pressed.
    EXPECT_EQ(b.focused, 0);
    EXPECT_DOUBLE_EQ(w.depth, -100);
    EXPECT_EQ(static_cast<int>(b.imageIndex), 0);
}

TEST_F(KitTest, AWindowThatCannotMoveComesToTheFrontButStaysPut) {
    auto& w = window(kAway, kAway);
    w.movable = 0;
    platform.pointer(kAway + 300, kAway + 700);
    press();
    platform.pointer(kAway + 500, kAway + 800);
    // Time enough to show a move: at a tenth of the remaining way each frame, a movable window
    // would have gone about 191 of the 200 to the right by now.
    frames(30);
    EXPECT_DOUBLE_EQ(w.depth, -10000);
    // The drag itself still begins; being unmovable just keeps the position from changing.
    EXPECT_EQ(w.dragging, 1);
    EXPECT_DOUBLE_EQ(w.x, kAway);
    EXPECT_DOUBLE_EQ(w.y, kAway);
}

TEST_F(KitTest, ADragTrailsThePointerAndEndsOnlyOnAReleaseOverTheWindow) {
    auto& w = window(kAway, kAway);
    platform.pointer(kAway + 300, kAway + 700);
    press();
    // The pointer jumps 100 to the right: a tenth of the way each frame.
    platform.pointer(kAway + 400, kAway + 700);
    frames(1);
    // The window keeps the grip of the press, 300 in from its x, so it heads for 5400 - 300 =
    // 5100. The first frame covers 100 / 10 = 10, the next 90 / 10 = 9, which gives 5019.
    EXPECT_DOUBLE_EQ(w.x, kAway + 10);
    frames(1);
    EXPECT_DOUBLE_EQ(w.x, kAway + 19);
    // A release far outside the window does not end the drag.
    platform.pointer(kAway - 2000, kAway + 700);
    release();
    EXPECT_EQ(w.dragging, 1);
    // The drag now heads for 3000 - 300 = 2700, so x must go on falling although the button is up.
    const double before = w.x;
    frames(5);
    EXPECT_LT(w.x, before) << "still trailing the pointer";
    // A release over it does.
    platform.pointer(w.x + 300, w.y + 700);
    // The pointer is back at the first grip, (300, 700) into the window, so the window has no way
    // left to go and is still under the pointer at the release.
    press();
    release();
    EXPECT_EQ(w.dragging, 0);
}

TEST_F(KitTest, ASwitchTogglesOnlyWhenHitButClicksOnEveryPress) {
    auto& w = window(kAway, kAway, -100);
    (void)w;
    auto& s = on<Switch_Base>(kAway + 100, kAway + 300);
    frames(1);
    // The rows share one switch, so their order counts: it starts on, the first hit turns it off,
    // the two covered presses leave it off and the last hit turns it on again.
    struct Case { const char* name; bool covered; int audio; int wantOn; int wantClicks; };
    const Case cases[] = {
        {"hit, sound on", false, 1, 0, 1},
        {"covered, sound on", true, 1, 0, 1},
        {"covered, sound off", true, 0, 0, 0},
        {"hit, sound off", false, 0, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g().audio = c.audio;
        auto [px, py] = centre(s);
        kitCover* cover = nullptr;
        if (c.covered) {
            cover = &on<kitCover>(px, py);
            cover->depth = -20000;
        }
        platform.pointer(px, py);
        // Drops the clicks of the row before, so that the count below belongs to this press.
        platform.take();
        press();
        EXPECT_EQ(s.on, c.wantOn);
        EXPECT_EQ(clicks(), c.wantClicks);
        release();
        // A cover left behind would also block the last row, which needs a hit.
        if (cover) world->destroy(*cover);
        frames(1);
    }
}

TEST_F(KitTest, TheKnobEasesTowardItsSide) {
    auto& s = on<Switch_Base>(kAway, kAway);
    EXPECT_DOUBLE_EQ(s.bulletx, 0);
    frames(1);
    // The switch starts on but its knob at 0, with 51 to go. Each frame covers a tenth of the
    // rest: 5.1 first, then 45.9 / 10 = 4.59, which makes 9.69.
    EXPECT_DOUBLE_EQ(s.bulletx, 5.1);
    frames(1);
    EXPECT_DOUBLE_EQ(s.bulletx, 5.1 + (51 - 5.1) * 0.1);
    frames(200);
    // Easing comes ever closer without landing, hence the tolerance: after 200 more frames less
    // than 1e-7 of the 51 is left.
    EXPECT_NEAR(s.bulletx, 51, 1e-6);
    s.on = 0;
    frames(1);
    EXPECT_NEAR(s.bulletx, 51 * 0.9, 1e-6);
    const DrawCall* knob = nullptr;
    // The search goes by sprite and height and leaves x out, so a knob at the wrong x fails below
    // with both numbers instead of as not found.
    for (const auto& c : platform.drawn())
        if (c.op == "sprite" && c.sprite == "swi_Switch" && c.y == kAway + 11) knob = &c;
    ASSERT_NE(knob, nullptr);
    EXPECT_NEAR(knob->x, kAway + s.bulletx + 17, 1e-9);
    EXPECT_DOUBLE_EQ(knob->y, kAway + 11);
}

TEST_F(KitTest, ADisabledCheckBoxDrawsNothingYetTogglesWhenPressed) {
    auto& c = on<Checkbox_Base>(kAway, kAway);
    c.text = "Tick me";
    c.enabled = 0;
    frames(1);
    EXPECT_EQ(textDrawn("Tick me"), nullptr);
    EXPECT_TRUE(std::none_of(platform.drawn().begin(), platform.drawn().end(),
                             [](const DrawCall& d) { return d.sprite == "sprCheckbox" && d.x == kAway; }));
    // Being disabled takes away the drawing but not the press, so the box is ticked unseen.
    tap(c);
    EXPECT_EQ(c.checked, 1);
    c.enabled = 1;
    frames(1);
    ASSERT_NE(textDrawn("Tick me"), nullptr);
    EXPECT_DOUBLE_EQ(textDrawn("Tick me")->x, kAway + 42);
    // Covered, it does not toggle.
    auto [px, py] = centre(c);
    on<kitCover>(px, py).depth = -20000;
    // The tick is on from before, so a press that got through would show as 0.
    tap(c);
    EXPECT_EQ(c.checked, 1);
}

TEST_F(KitTest, TheHitTestWritesItsDebugLine) {
    auto& a = on<kitCover>(kAway, kAway);
    auto& b = on<kitCover>(kAway, kAway);
    b.depth = -1;
    pointAt(a);
    frames(1);
    // Empties the log, so that the two calls below account for every line in it. Both covers share
    // a spot, and b at -1 lies in front of a at 0.
    platform.take();
    EXPECT_FALSE(ui_hook(a));
    EXPECT_TRUE(ui_hook(b));
    EXPECT_EQ(platform.take().log, (std::vector<std::string>{"return false", "return true"}));
}

TEST_F(KitTest, ATextBoxShowsPlaceholderTextOrMaskAtItsOpacity) {
    auto& t = on<Textbox_Base>(kAway, kAway);
    // In these rows focus decides the opacity first: 1 with it, otherwise 0.6 for a text and 0.2
    // for the placeholder. The mask has a star for each character, and an empty text has nothing
    // to mask.
    struct Case { const char* name; int prot; const char* text; int focused; const char* shown; double alpha; };
    const Case cases[] = {
        {"empty", 0, "", 0, "Type here", 0.2},
        {"empty, focused", 0, "", 1, "Type here", 1},
        {"text", 0, "abc", 0, "abc", 0.6},
        {"protected", 1, "abc", 0, "***", 0.6},
        {"protected, empty: placeholder unmasked", 1, "", 0, "Type here", 0.2},
        {"protected, empty, focused", 1, "", 1, "Type here", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        t.isProtected = c.prot;
        t.text = c.text;
        t.focused = c.focused;
        frames(1);
        const DrawCall* d = textDrawn(c.shown);
        ASSERT_NE(d, nullptr);
        EXPECT_DOUBLE_EQ(d->alpha, c.alpha);
        EXPECT_DOUBLE_EQ(d->x, kAway + 20);
        EXPECT_EQ(d->font, "fnt_TextBox");
    }
}

TEST_F(KitTest, ATextBoxTypesOnlyWithTheFocusAndOnlyPrintableKeys) {
    auto& t = on<Textbox_Base>(kAway, kAway);
    platform.type("ab");
    frames(3);
    EXPECT_EQ(t.text, "") << "no focus yet";
    tap(t);
    ASSERT_EQ(t.focused, 1) << "a release gives it the focus";
    platform.type("Hi 5~");
    frames(6);
    // The earlier "ab" is missing here: what is typed without the focus is lost, not kept until
    // the box gets it.
    EXPECT_EQ(t.text, "Hi 5~");
    platform.key(vk::enter);
    frames(2);
    EXPECT_EQ(t.text, "Hi 5~") << "Enter ignored without multiline";
    platform.key(vk::f1 + 1);  // F2: its code, 113, lies in 32..126, but it types no character
    platform.type("\t");
    frames(2);
    EXPECT_EQ(t.text, "Hi 5~");
    // Read as characters, these codes would be '%', '.' and 'q', so a filter on the code alone
    // would let them through.
    for (int key : {37, 46, vk::f1 + 1}) {  // left arrow, Delete, F2: codes in 32..126
        SCOPED_TRACE(key);
        platform.key(key);
        frames(2);
        EXPECT_EQ(t.text, "Hi 5~") << "a key that types nothing does not repeat the last character";
    }
    t.multiline = 1;
    platform.key(vk::enter);
    frames(2);
    EXPECT_EQ(t.text, "Hi 5~#") << "a line break";
}

TEST_F(KitTest, AMaskedTextBoxWithTheFocusTellsThePlatformASecretIsTakenUntilItLosesItOrGoes) {
    auto& plain = on<Textbox_Base>(kAway, kAway);
    tap(plain);
    ASSERT_EQ(plain.focused, 1);
    EXPECT_EQ(platform.secretEntries, 0) << "an unmasked box takes no secret";
    plain.focused = 0;
    auto& masked = on<Textbox_Base>(kAway, kAway);
    masked.isProtected = 1;
    frames(1);
    EXPECT_EQ(platform.secretEntries, 0) << "not without the focus";
    tap(masked);
    ASSERT_EQ(masked.focused, 1);
    frames(3);
    // The number works as a balance, up when secret entry begins and down when it ends. A box that
    // reported itself in each frame would push it past 1.
    EXPECT_EQ(platform.secretEntries, 1) << "once, however many frames";
    masked.focused = 0;
    frames(1);
    EXPECT_EQ(platform.secretEntries, 0);
    masked.focused = 1;
    frames(1);
    EXPECT_EQ(platform.secretEntries, 1);
    // Destroyed while focused, the box gets no later step in which to notice a lost focus, so its
    // going has to end the entry.
    world->destroy(masked);
    frames(1);
    EXPECT_EQ(platform.secretEntries, 0) << "a box that goes with the focus ends it";
}

TEST_F(KitTest, AHeldBackspaceRemovesOneAtOnceOneAfterTwentyFramesThenEveryFive) {
    auto& t = on<Textbox_Base>(kAway, kAway);
    tap(t);
    // Long enough that it cannot run out: the 36 frames below remove five of the 40 characters.
    t.text = std::string(40, 'x');
    platform.keyDown(vk::back);
    std::vector<int> removedAt;
    size_t len = t.text.size();
    for (int f = 1; f <= 36; ++f) {
        frames(1);
        if (t.text.size() < len) removedAt.push_back(f);
        len = t.text.size();
    }
    // The first goes at once, the second 20 frames later, at 1 + 20 = 21, and from then on one
    // every 5 frames.
    EXPECT_EQ(removedAt, (std::vector<int>{1, 21, 26, 31, 36}));
    platform.keyUp(vk::back);
    // Two repeat intervals long, so a repeat that outlived the key would show.
    frames(10);
    EXPECT_EQ(t.text.size(), len);
    t.text.clear();
    platform.key(vk::back);
    frames(2);
    EXPECT_EQ(t.text, "") << "Backspace on an empty text";
}

TEST_F(KitTest, OnPhonesAPressOpensTheTextDialogAndOnlyItsConfirmedAnswerCounts) {
    auto& t = on<Textbox_Base>(kAway, kAway);
    platform.platform = 6;
    pointAt(t);
    press();
    EXPECT_TRUE(platform.take().dialogs.empty()) << "no dialog on the desktop";
    release();
    platform.platform = 4;
    press();
    auto rec = platform.take();
    ASSERT_EQ(rec.dialogs.size(), 1u);
    EXPECT_EQ(rec.dialogs[0].type, "text");
    const int first = rec.dialogs[0].id;
    release();
    press();  // a newer press replaces the dialog waited for
    const int second = platform.take().dialogs.at(0).id;
    release();
    // One box takes all the rows in turn, so a wrongly accepted answer would also spoil those
    // after it. The cancelled and the confirmed answer carry the same id: cancelling leaves the
    // text alone and does not stop the later confirmation from counting.
    struct Case { const char* name; int id; bool ok; const char* text; const char* want; };
    const Case cases[] = {
        {"an earlier dialog", first, true, "old", ""},
        {"cancelled", second, false, "nope", ""},
        {"another dialog", second + 50, true, "other", ""},
        {"confirmed", second, true, "Zed", "Zed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DialogAnswer a;
        a.id = c.id;
        a.ok = c.ok;
        a.result = c.text;
        platform.answer(a);
        frames(1);
        EXPECT_EQ(t.text, c.want);
    }
}

TEST_F(KitTest, TheTitledWindowAndTheButtonPlaceTheirTextsAndTheDisabledLook) {
    auto& w = window(kAway, kAway);
    w.text = "Hello";
    auto& b = on<Button_Base>(kAway + 100, kAway + 300);
    b.text = "Go";
    frames(1);
    const double W = assets().sprite("win_windowZombie")->width;
    const DrawCall* title = textDrawn("Hello");
    ASSERT_NE(title, nullptr);
    // Dividing by 2.03 puts the title slightly left of the true middle: in a window 203 wide its
    // centre is at 100, not 101.5.
    EXPECT_NEAR(title->x, kAway - textWidth("fnt_WindowTitle", "Hello") / 2 + W / 2.03, 1e-9);
    EXPECT_DOUBLE_EQ(title->y, kAway + 63);
    b.enabled = 0;
    frames(1);
    const auto& calls = platform.drawn();
    auto it = std::find_if(calls.begin(), calls.end(), [](const DrawCall& d) { return d.sprite == "btn_Disabled"; });
    ASSERT_NE(it, calls.end());
    EXPECT_EQ(it->colors.at(0), 0x404040u);
    ASSERT_NE(textDrawn("Go"), nullptr) << "the caption stays";
}

TEST_F(KitTest, AKindWithoutADrawingDrawsItsSpriteAndKindsListTheirBases) {
    auto& c = on<ui_component_base>(kAway, kAway);
    c.sprite = "sprRect";
    frames(1);
    EXPECT_TRUE(std::any_of(platform.drawn().begin(), platform.drawn().end(),
                            [](const DrawCall& d) { return d.sprite == "sprRect" && d.x == kAway; }));
    auto& t = on<Textbox_Base>(kAway, kAway);
    // The list runs from the kind itself to its base and leaves out Entity.
    EXPECT_EQ(t.kinds(), (std::vector<std::string>{"Textbox_Base", "ui_component_base"}));
    EXPECT_EQ(window(kAway, kAway).kinds(), (std::vector<std::string>{"Window_Base", "ui_window_base"}));
}

TEST_F(KitTest, TheButtonCheckBoxAndLabelPlaceTheirTextsByTheirSpriteAndTextSizes) {
    auto& b = on<Button_Base>(kAway, kAway);
    b.text = "Press";
    auto& c = on<Checkbox_Base>(kAway, kAway + 200);
    c.text = "Tick";
    auto& l = on<Label_Base>(kAway, kAway + 400);
    l.text = "Words";
    frames(1);
    // Expected places come from the sizes measured at run time. A button 60 high with a text 20
    // high has it 30 - 10 = 20 below its top; the check box's sits 3 higher than that rule gives,
    // and the label's starts at its own x.
    struct Case { const char* text; const char* font; double x, y; };
    const Case cases[] = {
        {"Press", "fnt_Button", kAway - textWidth("fnt_Button", "Press") / 2 + placedWidth(b) / 2.03,
         kAway + placedHeight(b) / 2 - textHeight("fnt_Button", "Press") / 2},
        {"Tick", "bryant_m", kAway + 42, kAway + 200 + placedHeight(c) / 2 - textHeight("bryant_m", "Tick") / 2 - 3},
        {"Words", "bryant_m", kAway, kAway + 400 + placedHeight(l) / 2 - textHeight("bryant_m", "Words") / 2},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.text);
        const DrawCall* d = textDrawn(k.text);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->font, k.font);
        EXPECT_NEAR(d->x, k.x, 1e-9);
        EXPECT_NEAR(d->y, k.y, 1e-9);
        // Texts are anchored at their top left corner, which is why half the text's size is taken
        // off above to centre them.
        EXPECT_EQ(d->halign, "left");
        EXPECT_EQ(d->valign, "top");
        EXPECT_EQ(d->colors.at(0), 0xFFFFFFu);
        EXPECT_DOUBLE_EQ(d->alpha, 1);
    }
    // The label's height still counts for placing its text, though no picture of it is drawn.
    EXPECT_TRUE(std::none_of(platform.drawn().begin(), platform.drawn().end(),
                             [](const DrawCall& d) { return d.op == "sprite" && d.sprite == "sprLabel"; }))
        << "a label draws no sprite";
}

}  // namespace
}  // namespace gv::test
