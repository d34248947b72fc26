// The bounded, fair queue of requests waiting for a password hash, keyed by client.
// Handles no events and no threads: the worker pool holds the lock around it.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>

namespace gv {

/// Jobs of many clients. Each client carries a weight: the jobs it has waiting and running plus
/// how many it sent lately (a count that halves every kHalfLifeSeconds). The next job is always
/// one of the lightest client, the earliest among equals: a client with many requests waiting,
/// or many just sent, goes behind one with none, however early it sent them. When the queue is
/// full a newcomer takes the place of the newest job of the heaviest client, when that client
/// would still be the heavier; otherwise the newcomer is the one turned away.
class FairQueue {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr double kHalfLifeSeconds = 10;

    struct Job {
        std::function<void()> run;     ///< does the work
        std::function<void()> refuse;  ///< answers that it will not be done
    };

    explicit FairQueue(std::size_t capacity) : capacity_(capacity < 1 ? 1 : capacity) {}

    /// Queues a job of `client`. Returns the job turned away (the newcomer, or the one whose
    /// place it took), for the caller to refuse outside its lock.
    std::optional<Job> push(const std::string& client, Job job, Clock::time_point now);
    /// Takes the next job to run; the client counts it as running until done(). nullopt when
    /// nothing waits.
    std::optional<std::pair<std::string, Job>> pop(Clock::time_point now);
    /// A job that pop() gave has ended.
    void done(const std::string& client);
    /// Forgets every waiting job; returns them.
    std::deque<Job> clear();

    std::size_t waiting() const { return waiting_; }

private:
    struct Client {
        std::deque<std::pair<std::uint64_t, Job>> jobs;  ///< with their arrival number
        std::size_t running = 0;
        double recent = 0;  ///< jobs sent lately, decayed to `seen`
        Clock::time_point seen{};
        void decay(Clock::time_point now);
        double weight() const { return static_cast<double>(jobs.size() + running) + recent; }
    };
    void forgetIdle();

    std::size_t capacity_;
    std::size_t waiting_ = 0;
    std::uint64_t arrivals_ = 0;
    std::unordered_map<std::string, Client> clients_;
};

}  // namespace gv
