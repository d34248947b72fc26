// The log of storage faults behind 503 replies: each cause once a minute, never once a request.
// Handles no events; a map from cause to when it was last written.
#include "core/fault_log.hpp"

#include "core/request_log.hpp"

namespace gv {

std::string FaultLog::report(std::string_view cause, Clock::time_point now) {
    std::string line;
    {
        std::lock_guard lock(mutex_);
        auto it = seen_.find(std::string(cause));
        if (it != seen_.end() && now - it->second.logged < interval_) {
            ++it->second.held;
            ++it->second.total;
            return {};
        }
        long held = it == seen_.end() ? 0 : it->second.held;
        long total = it == seen_.end() ? 0 : it->second.total;
        if (it == seen_.end()) {
            if (seen_.size() >= kMaxCauses) seen_.clear();
            it = seen_.emplace(std::string(cause), Seen{}).first;
        }
        it->second = Seen{now, 0, total + 1};
        line = "storage failed, answering 503: " + std::string(cause);
        if (held > 0) line += " (" + std::to_string(held) + " more since the last report)";
    }
    logLine(line);
    return line;
}

long FaultLog::count(std::string_view cause) const {
    std::lock_guard lock(mutex_);
    auto it = seen_.find(std::string(cause));
    return it == seen_.end() ? 0 : it->second.total;
}

}  // namespace gv
