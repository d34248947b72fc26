// SIGTERM and SIGINT as a graceful stop, on a thread of their own.
#include "app/stop_signals.hpp"

#include <pthread.h>

#include "core/request_log.hpp"

namespace gv {

StopSignals::StopSignals() {
    sigemptyset(&signals_);
    sigaddset(&signals_, SIGTERM);
    sigaddset(&signals_, SIGINT);
    sigaddset(&signals_, SIGUSR1);
    pthread_sigmask(SIG_BLOCK, &signals_, nullptr);
    signal(SIGPIPE, SIG_IGN);
}

StopSignals::~StopSignals() { release(); }

void StopSignals::onStop(std::function<void()> stop) {
    waiter_ = std::thread([this, stop = std::move(stop)] {
        int received = 0;
        sigwait(&signals_, &received);
        if (received == SIGUSR1) return;  // the server ended by itself
        logLine(received == SIGTERM ? "SIGTERM: finishing requests" : "SIGINT: finishing requests");
        stop();
    });
}

void StopSignals::release() {
    if (!waiter_.joinable()) return;
    pthread_kill(waiter_.native_handle(), SIGUSR1);
    waiter_.join();
}

}  // namespace gv
