// frame/hooks.hpp: what frame/ asks of the layers above it. Each hook is filled once, from a
// static initialiser, by the layer whose rule it is; an empty hook does nothing. No events.
#pragma once
#include <functional>

namespace gv {

struct FrameHooks {
    /// The arcade controller's room start reads the save file into the global record here,
    /// before the clouds and the music (filled by save/).
    std::function<void()> loadSave;
};

/// The one set of frame hooks.
FrameHooks& frameHooks();

}  // namespace gv
