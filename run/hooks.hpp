// run/hooks.hpp: what run/ asks of the layers above it. Each hook is filled once, from a
// static initialiser, by the layer whose rule it is; an empty hook does nothing. No events.
#pragma once
#include <functional>

namespace gv {

struct RunHooks {
    /// A run's start takes the home screen away: every home-screen button goes (filled by
    /// ui/, which owns them).
    std::function<void()> clearHomeScreen;
    /// A run ended with a new best, reported in the frame now running (filled by the program,
    /// which keeps the run's replay up to its end).
    std::function<void(double best)> newBest;
    /// A run's start closes every open window at once, so that none is left over the run (a
    /// window opened while the shot that starts the run still flies would be): filled by ui/,
    /// which owns the windows.
    std::function<void()> closeWindows;
};

/// The one set of run hooks.
RunHooks& runHooks();

}  // namespace gv
