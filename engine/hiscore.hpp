// engine/hiscore.hpp: the local high-score table: ten (name, value) entries, descending.
#pragma once
#include <string>
#include <vector>

namespace gv {

class HighScores {
public:
    static constexpr size_t kSize = 10;
    /// Inserts an entry in descending order; the eleventh falls off.
    void add(const std::string& name, double value);
    /// Value at rank 1 (1-based rank), 0 when there is none.
    double value(size_t rank) const;
    std::string name(size_t rank) const;
    void clear() { entries_.clear(); }
    size_t size() const { return entries_.size(); }

private:
    struct Entry { std::string name; double value; };
    std::vector<Entry> entries_;
};


}  // namespace gv
