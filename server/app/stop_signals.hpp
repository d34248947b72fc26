// SIGTERM and SIGINT as a graceful stop: taken by one thread of their own with sigwait, so no
// other thread is ever interrupted by them. Handles those two signals (and SIGUSR1, to end).
#pragma once

#include <signal.h>

#include <functional>
#include <thread>

namespace gv {

class StopSignals {
public:
    /// Blocks SIGTERM, SIGINT and SIGUSR1 in this thread and every thread started after it (so
    /// make it before any other thread), and ignores SIGPIPE.
    StopSignals();
    /// Ends the waiting thread, if still waiting.
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    /// From now on, SIGTERM or SIGINT logs which came and calls `stop` once, on the signals'
    /// own thread.
    void onStop(std::function<void()> stop);
    /// The service ended by itself: the thread stops waiting.
    void release();

private:
    sigset_t signals_;
    std::thread waiter_;
};

}  // namespace gv
