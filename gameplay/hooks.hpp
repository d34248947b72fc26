// gameplay/hooks.hpp: what gameplay/ asks of the run above it. Each hook is filled once, from a
// static initialiser, by run/, whose rules they are; an empty hook does nothing. No events.
#pragma once
#include <functional>

namespace gv {

struct GameplayHooks {
    /// A crate broken in view gives the run one life more (its lives display).
    std::function<void()> addLife;
    /// The title logo's first hit by a cat starts a run.
    std::function<void()> startRun;
};

/// The one set of gameplay hooks.
GameplayHooks& gameplayHooks();

}  // namespace gv
