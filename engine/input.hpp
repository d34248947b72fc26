// engine/input.hpp: the input state of one frame, filled by the backend
// before the frame runs.
#pragma once
#include <set>
#include <string>

namespace gv {

/// Virtual-key codes the game uses. The engine hands Escape to the game as the Back key too,
/// so a desktop player leaves a screen with the key a desktop expects.
namespace vk {
inline constexpr int back = 8;
inline constexpr int tab = 9;
inline constexpr int enter = 13;
inline constexpr int escape = 27;
inline constexpr int space = 32;
inline constexpr int left = 37;
inline constexpr int up = 38;
inline constexpr int right = 39;
inline constexpr int down = 40;
inline constexpr int f1 = 112;
}  // namespace vk

/// Buttons of the gamepad in slot 1. The engine hands B to the game as the
/// Back key too, as a phone's Back button is.
namespace pad {
inline constexpr int a = 0;
inline constexpr int b = 1;
inline constexpr int start = 2;
inline constexpr int dpadUp = 3;
inline constexpr int dpadDown = 4;
inline constexpr int dpadLeft = 5;
inline constexpr int dpadRight = 6;
}  // namespace pad

struct InputState {
    double pointerX = -100000, pointerY = -100000;  ///< room units
    bool held = false;      ///< main button down this frame
    bool pressed = false;   ///< went down this frame
    bool released = false;  ///< went up this frame
    std::set<int> keysDown, keysPressed, keysReleased;  ///< virtual-key codes
    std::string lastChar;   ///< last character typed, kept until replaced
    std::string typedThisFrame;  ///< characters typed in this frame
    double stickH = 0, stickV = 0;  ///< left stick of gamepad slot 1, -1..1
    std::set<int> padDown, padPressed, padReleased;  ///< buttons of gamepad slot 1 (pad::)
    /// The operating system has paused the game, now or at some moment since the
    /// last frame (a round trip within one frame still counts), or the window lost
    /// the focus it had.
    bool background = false;
};

}  // namespace gv
