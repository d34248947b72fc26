// platform/sdl/sdl_keys.hpp: SDL key codes to the engine's virtual-key codes.
#pragma once
#include "engine/input.hpp"
#include <SDL.h>

namespace gv::sdl {

/// The virtual-key code of an SDL key (letters 65..90, digits 48..57, Backspace
/// and the phone's Back 8, Enter 13, Space 32, F1..F12 112..123, ...), or 0.
int virtualKey(SDL_Keycode key);
/// The engine's gamepad button (pad::) of an SDL controller button, or -1 for one the game does not use.
int padButton(Uint8 button);

}  // namespace gv::sdl
