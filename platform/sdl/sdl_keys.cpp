// platform/sdl/sdl_keys.cpp: the key code table.
#include "platform/sdl/sdl_keys.hpp"

namespace gv::sdl {

// Stateless lookups turn SDL key and controller button codes into the engine's own; pollInput uses
// them for presses and releases alike, so a release finds the code its press stored.
int virtualKey(SDL_Keycode k) {
    if (k >= SDLK_a && k <= SDLK_z) return 'A' + (k - SDLK_a);
    if (k >= SDLK_0 && k <= SDLK_9) return '0' + (k - SDLK_0);
    // SDL orders the keypad 1 to 9 and then 0, so 0 needs its own case below; keypad 5 gives 97 +
    // 4 = 101.
    if (k >= SDLK_KP_1 && k <= SDLK_KP_9) return 97 + (k - SDLK_KP_1);
    if (k >= SDLK_F1 && k <= SDLK_F12) return 112 + (k - SDLK_F1);
    switch (k) {
    case SDLK_BACKSPACE: case SDLK_AC_BACK: return 8;
    case SDLK_TAB: return 9;
    case SDLK_RETURN: case SDLK_KP_ENTER: return 13;
    // Both sides share one code, so releasing either Shift ends the hold in pollInput even while
    // the other is down.
    case SDLK_LSHIFT: case SDLK_RSHIFT: return 16;
    case SDLK_LCTRL: case SDLK_RCTRL: return 17;
    case SDLK_LALT: case SDLK_RALT: return 18;
    case SDLK_PAUSE: return 19;
    case SDLK_ESCAPE: return 27;
    case SDLK_SPACE: return 32;
    case SDLK_PAGEUP: return 33;
    case SDLK_PAGEDOWN: return 34;
    case SDLK_END: return 35;
    case SDLK_HOME: return 36;
    case SDLK_LEFT: return 37;
    case SDLK_UP: return 38;
    case SDLK_RIGHT: return 39;
    case SDLK_DOWN: return 40;
    case SDLK_INSERT: return 45;
    case SDLK_DELETE: return 46;
    case SDLK_KP_0: return 96;
    default: return 0;
    }
}

// pollInput takes any result from 0 up as a button, so unmapped ones must be negative.
int padButton(Uint8 b) {
    switch (b) {
    case SDL_CONTROLLER_BUTTON_A: return pad::a;
    case SDL_CONTROLLER_BUTTON_B: return pad::b;
    case SDL_CONTROLLER_BUTTON_START: return pad::start;
    case SDL_CONTROLLER_BUTTON_DPAD_UP: return pad::dpadUp;
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN: return pad::dpadDown;
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT: return pad::dpadLeft;
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: return pad::dpadRight;
    default: return -1;
    }
}

}  // namespace gv::sdl
