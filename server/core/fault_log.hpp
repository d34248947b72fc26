// The log of storage faults behind 503 replies: each cause once a minute, never once a request.
// Handles no events; thread-safe; time is passed in for tests.
#pragma once

#include <chrono>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace gv {

/// Writes "storage failed, answering 503: CAUSE" at most once per cause per interval, with the
/// number of repeats it held back.
class FaultLog {
public:
    using Clock = std::chrono::steady_clock;
    explicit FaultLog(std::chrono::seconds interval = std::chrono::seconds(60)) : interval_(interval) {}

    /// Notes one failure; returns the line it wrote, or "" when the cause was written within
    /// the interval.
    std::string report(std::string_view cause, Clock::time_point now = Clock::now());
    /// Failures noted for a cause so far (written or held back).
    long count(std::string_view cause) const;

private:
    struct Seen {
        Clock::time_point logged;
        long held = 0;  ///< failures of this cause since its last line
        long total = 0;
    };
    static constexpr std::size_t kMaxCauses = 64;
    std::chrono::seconds interval_;
    mutable std::mutex mutex_;
    std::unordered_map<std::string, Seen> seen_;
};

}  // namespace gv
