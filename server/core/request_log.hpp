// The request log: one line per request on stderr, never carrying a secret.
// Handles no events; formats and writes lines atomically with respect to each other.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string_view>
#include <thread>

namespace gv {

/// Writes "TIME CLIENT METHOD STATUS MILLISECONDSms" to stderr. TIME is UTC (ISO 8601,
/// milliseconds); CLIENT is the client's keyed tag (AddressHasher::tag), never its address;
/// METHOD is a fixed label chosen by the caller, never request text.
void logRequest(std::string_view client, std::string_view method, int status, double milliseconds);

/// While it lives, log lines are collected in a buffer and written out every `interval` (and
/// when the buffer fills), so that busy request threads do not each wait on a write to the log
/// file. Its end writes out what is left. Create it before anything is logged; at most one.
class LogFlusher {
public:
    explicit LogFlusher(std::chrono::milliseconds interval);
    ~LogFlusher();
    LogFlusher(const LogFlusher&) = delete;
    LogFlusher& operator=(const LogFlusher&) = delete;

private:
    std::chrono::milliseconds interval_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::thread thread_;
};

/// Writes a free-text line (start-up, shutdown, errors) with the same time stamp.
void logLine(std::string_view text);

}  // namespace gv
