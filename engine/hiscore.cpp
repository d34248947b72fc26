// engine/hiscore.cpp: the ten-entry local high-score table.
#include "engine/hiscore.hpp"

namespace gv {

void HighScores::add(const std::string& name, double value) {
    // Equal values keep their order, the newcomer last: adding 40 to 50, 40, 30 puts it at index
    // 2.
    size_t i = 0;
    while (i < entries_.size() && entries_[i].value >= value) ++i;
    entries_.insert(entries_.begin() + static_cast<long>(i), Entry{name, value});
    // A value too low for a full table lands at index 10 and is dropped here.
    if (entries_.size() > kSize) entries_.resize(kSize);
}

double HighScores::value(size_t rank) const {
    return rank >= 1 && rank <= entries_.size() ? entries_[rank - 1].value : 0;
}

std::string HighScores::name(size_t rank) const {
    return rank >= 1 && rank <= entries_.size() ? entries_[rank - 1].name : "";
}

}  // namespace gv
