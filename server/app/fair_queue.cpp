// The bounded, fair queue of requests waiting for a password hash, keyed by client.
// Handles no events and no threads; picking scans the clients, which the bound keeps few.
#include "app/fair_queue.hpp"

#include <cmath>

namespace gv {
namespace {

// Clients remembered with nothing queued, per queue place, before the idle ones are forgotten.
constexpr std::size_t kIdlePerPlace = 8;
// A weight this small is no different from a newcomer's.
constexpr double kForgotten = 0.05;
// Weights closer than this count as equal, so that what is left of an old burst does not put a
// client behind one that came later.
constexpr double kSameWeight = 0.5;

}  // namespace

void FairQueue::Client::decay(Clock::time_point now) {
    double elapsed = std::chrono::duration<double>(now - seen).count();
    if (elapsed > 0) {
        recent *= std::exp2(-elapsed / kHalfLifeSeconds);
        seen = now;
    }
}

void FairQueue::forgetIdle() {
    for (auto it = clients_.begin(); it != clients_.end();) {
        it = it->second.jobs.empty() && it->second.running == 0 ? clients_.erase(it) : std::next(it);
    }
}

std::optional<FairQueue::Job> FairQueue::push(const std::string& client, Job job, Clock::time_point now) {
    if (clients_.size() > kIdlePerPlace * capacity_) forgetIdle();
    Client& mine = clients_[client];
    mine.decay(now);
    mine.recent += 1;
    if (waiting_ >= capacity_) {
        Client* heaviest = nullptr;
        for (auto& [key, c] : clients_) {
            if (c.jobs.empty()) continue;
            c.decay(now);
            if (!heaviest || c.weight() > heaviest->weight()) heaviest = &c;
        }
        // Taking the place must leave the newcomer the lighter, or the two would trade places
        // back and forth.
        if (!heaviest || heaviest == &mine || heaviest->weight() - 1 <= mine.weight() + 1) return job;
        Job displaced = std::move(heaviest->jobs.back().second);
        heaviest->jobs.pop_back();
        mine.jobs.emplace_back(arrivals_++, std::move(job));
        return displaced;
    }
    mine.jobs.emplace_back(arrivals_++, std::move(job));
    ++waiting_;
    return std::nullopt;
}

std::optional<std::pair<std::string, FairQueue::Job>> FairQueue::pop(Clock::time_point now) {
    auto best = clients_.end();
    for (auto it = clients_.begin(); it != clients_.end(); ++it) {
        Client& c = it->second;
        if (c.jobs.empty()) continue;
        c.decay(now);
        double lighter = best == clients_.end() ? 1 : best->second.weight() - c.weight();
        if (lighter > kSameWeight || (lighter >= -kSameWeight && c.jobs.front().first < best->second.jobs.front().first)) {
            best = it;
        }
    }
    if (best == clients_.end()) return std::nullopt;
    Job job = std::move(best->second.jobs.front().second);
    best->second.jobs.pop_front();
    ++best->second.running;
    --waiting_;
    return std::make_pair(best->first, std::move(job));
}

void FairQueue::done(const std::string& client) {
    auto it = clients_.find(client);
    if (it == clients_.end()) return;
    if (it->second.running > 0) --it->second.running;
    if (it->second.jobs.empty() && it->second.running == 0 && it->second.recent < kForgotten) clients_.erase(it);
}

std::deque<FairQueue::Job> FairQueue::clear() {
    std::deque<Job> out;
    for (auto& [key, c] : clients_) {
        for (auto& [n, job] : c.jobs) out.push_back(std::move(job));
        c.jobs.clear();
    }
    waiting_ = 0;
    return out;
}

}  // namespace gv
