// tools/synth/cues.hpp: the table of the game's sound cues and how each one is synthesised.
// Read by gv-synth's command line; no events.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "dsp.hpp"

namespace gv::synth {

/// One cue: its name as the game plays it, and its recipe.
struct Cue {
    std::string name;
    std::function<Buffer()> make;
    /// Loops in the game: written without end fades, its end joining its start.
    bool loops = false;
};

/// Every cue, in the order of the game's sound table.
const std::vector<Cue>& cues();

/// The finished samples of one cue (normalised; fades at the ends unless it loops).
Buffer render(const Cue& cue);

}  // namespace gv::synth
