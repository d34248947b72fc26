// frame/focus.hpp: one focus order for every screen a gamepad or the keyboard plays: what a key or
// button asks of the focus, the next place in the order or in a direction, and the ring drawn
// round the focused place. The screens (home, windows, pause menu, game over) keep their own
// list of places; this says how to move among them. No events.
#pragma once
#include "engine/canvas.hpp"
#include <vector>

namespace gv {

class Entity;

/// What one key or gamepad button asks of a screen's focus.
enum class FocusStep { None, Next, Previous, Up, Down, Left, Right, Press };

/// The keyboard's: the arrows move, Tab goes on (Shift+Tab back), Enter and Space press.
/// `shift` is whether Shift is held. Back and Escape are the Back key and no focus step.
FocusStep focusStepOfKey(int key, bool shift);
/// The gamepad's: the D-pad moves and A presses (B is the Back key).
FocusStep focusStepOfPad(int button);
/// The step of a key this frame, with Shift read from the frame's input.
FocusStep focusStepOfKeyNow(int key);

/// A place on the screen, in room units.
struct FocusBox {
    double left = 0, top = 0, right = 0, bottom = 0;
    double cx() const { return (left + right) / 2; }
    double cy() const { return (top + bottom) / 2; }
};

/// The box an entity's sprite covers as drawn (its image at (x, y), scaled, unrotated).
FocusBox boxOf(const Entity& e);

/// The index the focus goes to from `current` (-1 for none) among `places`, which are in their
/// order for Tab: Next and Previous go round that order; a direction goes to the nearest place
/// that lies that way, along it first and then across, and stays where there is none. From none,
/// any step but None goes to the first place. -1 when there are no places.
int moveFocus(const std::vector<FocusBox>& places, int current, FocusStep step);

/// Draws the focus ring round a box: a thick yellow frame with the ink outline of the art, a
/// little outside the box so that it does not hide what it marks.
void drawFocusRing(Canvas& canvas, const FocusBox& box);

}  // namespace gv
