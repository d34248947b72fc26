// This instance's copy of the board's two versions (the top rows' and the whole board's), kept
// by a Redis subscription. Handles no events; one thread reading the channel every change is
// published on.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "stores/cluster/redis_store.hpp"

namespace gv {

/// The versions the rendered top ten and pages are kept under, without a Redis round trip per
/// read. Each change to the ranks publishes its new versions (the scripts of RedisRanking); the
/// watch takes them from its subscription and from the change's own answer, so that this
/// instance sees its own change before its reply goes out. Versions only grow: a message that
/// arrives late never takes a copy back. While the subscription is down (Redis restarting, the
/// connection lost) live() is false and the caller asks Redis itself, as it did before.
class VersionWatch {
public:
    /// `channel` is where changes are published; `topKey` and `boardKey` hold the versions.
    VersionWatch(RedisPool& redis, std::string channel, std::string topKey, std::string boardKey);
    ~VersionWatch();
    VersionWatch(const VersionWatch&) = delete;
    VersionWatch& operator=(const VersionWatch&) = delete;

    /// Starts the subscription's thread (once). live() turns true once it is subscribed and has
    /// read both versions.
    void start();
    /// Ends the thread; the copy is no longer live.
    void stop();

    /// True while every change published since the versions were read has been seen.
    bool live() const { return live_.load(std::memory_order_acquire); }
    std::uint64_t top() const { return top_.load(std::memory_order_acquire); }
    std::uint64_t board() const { return board_.load(std::memory_order_acquire); }
    /// Versions learnt otherwise (a change's own answer, a GET): kept when newer.
    void saw(std::uint64_t top, std::uint64_t board);
    /// Reads a message's payload ("TOP BOARD") into the copy; false when it is not one.
    bool take(std::string_view payload);

private:
    void loop();
    // One subscription, until it fails or the watch stops.
    void follow();
    void refresh();

    RedisPool& redis_;
    std::string channel_, topKey_, boardKey_;
    std::atomic<bool> live_{false};
    std::atomic<std::uint64_t> top_{0}, board_{0};
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace gv
