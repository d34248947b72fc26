// ui/windows/menu_pad.cpp: the gamepad's and the keyboard's focus on the home screen and in the
// open window.
#include "ui/windows/menu_pad.hpp"
#include "engine/world.hpp"
#include "frame/control.hpp"
#include "run/life.hpp"
#include "ui/kit/checkbox.hpp"
#include "ui/kit/switch.hpp"
#include "ui/kit/ui_hook.hpp"
#include "ui/windows/close_button.hpp"
#include "ui/windows/game_window.hpp"
#include "ui/windows/main_menu.hpp"
#include "ui/windows/window_button.hpp"
#include <algorithm>
#include <cmath>
#include <vector>

namespace gv {

GV_REGISTER_KIND(objMenuPad);

namespace {
/// Places whose tops lie this close count as one row of the window's reading order.
constexpr double kRowSlack = 40;

/// The home-screen buttons, in creation order.
std::vector<Entity*> homePlaces() {
    std::vector<Entity*> v;
    world().each<objMainMenu>([&](objMainMenu& b) { v.push_back(&b); });
    return v;
}

/// Whether a control on a window takes the focus: what is drawn and acts, not labels or icons.
bool takesFocus(ui_component_base& c) {
    if (auto* b = dynamic_cast<Button_Window*>(&c)) return b->shown();
    if (c.is<Button_Base>() || c.is<Switch_Base>()) return true;
    if (auto* k = dynamic_cast<Checkbox_Base*>(&c)) return k->enabled == 1;
    return false;
}

/// The controls of the open window in reading order (rows from the top, each from the left);
/// none while no window is open.
std::vector<Entity*> windowPlaces() {
    World& w = world();
    Windows_Base* open = nullptr;
    w.each<Windows_Base>([&](Windows_Base& win) {
        if (!open && win.isOpen()) open = &win;
    });
    std::vector<Entity*> v;
    if (!open) return v;
    w.each<ui_component_base>([&](ui_component_base& c) {
        if (c.owner() == open && takesFocus(c)) v.push_back(&c);
    });
    std::stable_sort(v.begin(), v.end(), [](Entity* a, Entity* b) {
        const FocusBox ba = boxOf(*a), bb = boxOf(*b);
        if (std::abs(ba.top - bb.top) > kRowSlack) return ba.top < bb.top;
        return ba.left < bb.left;
    });
    return v;
}

int indexOf(const std::vector<Entity*>& places, Ref r) {
    for (size_t i = 0; i < places.size(); ++i)
        if (places[i]->ref() == r) return static_cast<int>(i);
    return -1;
}
}  // namespace

void objMenuPad::onCreate() {
    depth = kDepth;
    highlight = Ref{};
}

void objMenuPad::onStep() {
    // Back on the home screen, the focus returns to the button whose window it was in.
    if (gameMode() == "home" && highlight != Ref{} && !world().get<objMainMenu>(highlight) &&
        world().get<objMainMenu>(homeFocus_))
        highlight = homeFocus_;
}

void objMenuPad::onKey(int key) { step(focusStepOfKeyNow(key)); }
void objMenuPad::onPadButton(int button) { step(focusStepOfPad(button)); }

void objMenuPad::step(FocusStep s) {
    if (s == FocusStep::None) return;
    const std::string mode = gameMode();
    const bool home = mode == "home";
    if (!home && !isWindowMode(mode)) return;
    const std::vector<Entity*> places = home ? homePlaces() : windowPlaces();
    if (places.empty()) return;
    const int cur = indexOf(places, highlight);
    if (s == FocusStep::Press && cur >= 0) {
        press(*places[cur], home);
        return;
    }
    std::vector<FocusBox> boxes;
    for (Entity* e : places) boxes.push_back(boxOf(*e));
    const int next = moveFocus(boxes, cur, s);
    if (next == cur) return;
    // The focus leaving a control is the pointer leaving it: a pressed look that waits for a
    // leave (the home button without an action keeps it until then) ends here.
    if (cur >= 0) places[cur]->onLeave();
    highlight = places[next]->ref();
}

void objMenuPad::press(Entity& e, bool home) {
    if (!home) {
        tapAsHit(e);
        return;
    }
    // A press and a release on the button, as a finger would give.
    e.onPress();
    e.onRelease();
    if (!isWindowMode(gameMode())) return;
    // A window opened: a pull the mouse still holds is let go, or its release would fire over
    // the window or after it. The focus goes to the window's first control.
    setSlingshot(1, 0);
    homeFocus_ = e.ref();
    const std::vector<Entity*> inside = windowPlaces();
    auto first = std::find_if(inside.begin(), inside.end(), [](Entity* c) { return !c->is<Button_Close>(); });
    if (first == inside.end()) first = inside.begin();
    if (first != inside.end()) highlight = (*first)->ref();
}

void objMenuPad::onDraw(Canvas& canvas) {
    const std::string mode = gameMode();
    if (mode == "home") {
        if (objMainMenu* b = world().get<objMainMenu>(highlight)) canvas.sprite("sprMenuHighlight", 0, b->x, b->y);
    } else if (isWindowMode(mode)) {
        const std::vector<Entity*> places = windowPlaces();
        const int cur = indexOf(places, highlight);
        if (cur >= 0) drawFocusRing(canvas, boxOf(*places[cur]));
    }
}

}  // namespace gv
