// This instance's copy of the board's versions, kept by a Redis subscription.
// Handles no events; poll on the subscribed connection, a GET of both versions now and then.
#include "stores/cluster/version_watch.hpp"

#include <hiredis/hiredis.h>
#include <poll.h>

#include <charconv>
#include <chrono>

namespace gv {
namespace {

// Upper bound in milliseconds on one wait for messages. The stop flag is checked between waits, so
// a quiet connection delays stop() by about this long at most.
constexpr int kPollMs = 200;
// Both versions are read again this often all the same: a safety net for a message Redis
// dropped (a subscriber's output buffer limit) that costs one round trip a second.
constexpr auto kRefreshEvery = std::chrono::seconds(1);
constexpr auto kRetryAfter = std::chrono::milliseconds(100);

// Text that does not start with a digit leaves v at 0, which raise() then ignores because it only
// moves upwards.
std::uint64_t toVersion(std::string_view text) {
    std::uint64_t v = 0;
    std::from_chars(text.data(), text.data() + text.size(), v);
    return v;
}

// Keeps the larger value: with 7 stored, 5 changes nothing and 9 replaces it. A failed exchange
// reloads cur, so the loop also ends when another thread has stored an equal or higher version.
void raise(std::atomic<std::uint64_t>& v, std::uint64_t seen) {
    std::uint64_t cur = v.load(std::memory_order_relaxed);
    while (seen > cur && !v.compare_exchange_weak(cur, seen, std::memory_order_acq_rel)) {
    }
}

}  // namespace

VersionWatch::VersionWatch(RedisPool& redis, std::string channel, std::string topKey, std::string boardKey)
    : redis_(redis), channel_(std::move(channel)), topKey_(std::move(topKey)), boardKey_(std::move(boardKey)) {}

VersionWatch::~VersionWatch() { stop(); }

void VersionWatch::start() {
    std::lock_guard lock(mutex_);
    // stopping_ stays set after stop(), so a stopped watch does not start again.
    if (thread_.joinable() || stopping_) return;
    thread_ = std::thread([this] { loop(); });
}

void VersionWatch::stop() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    // Joined with mutex_ released, since loop() and follow() take it to see stopping_ and would
    // otherwise deadlock with this thread.
    if (thread_.joinable()) thread_.join();
    live_.store(false, std::memory_order_release);
}

void VersionWatch::saw(std::uint64_t top, std::uint64_t board) {
    raise(top_, top);
    raise(board_, board);
}

// The payload is two numbers split by the first space: "12 40" gives top 12 and board 40. Without
// a space nothing changes.
bool VersionWatch::take(std::string_view payload) {
    std::size_t space = payload.find(' ');
    if (space == std::string_view::npos) return false;
    saw(toVersion(payload.substr(0, space)), toVersion(payload.substr(space + 1)));
    return true;
}

void VersionWatch::refresh() {
    std::vector<RedisPool::Answer> a = redis_.pipeline({{"GET", topKey_}, {"GET", boardKey_}});
    auto value = [](const RedisPool::Answer& x) {
        // A missing key answers nil and counts as 0, so it leaves the copy as it was.
        return x.r->type == REDIS_REPLY_STRING ? toVersion(std::string_view(x.r->str, x.r->len)) : 0;
    };
    saw(value(a[0]), value(a[1]));
}

void VersionWatch::loop() {
    for (;;) {
        try {
            follow();
        } catch (const StoreUnavailable&) {
        }
        // Reached whether follow() returned or threw; the copy stops counting as live before the
        // pause and the next attempt.
        live_.store(false, std::memory_order_release);
        std::unique_lock lock(mutex_);
        if (wake_.wait_for(lock, kRetryAfter, [this] { return stopping_; })) return;
    }
}

void VersionWatch::follow() {
    redisContext* c = redis_.connectOwn();
    // Frees the connection on every way out, including a throw from refresh().
    struct Close {
        redisContext* c;
        ~Close() { redisFree(c); }
    } close{c};
    auto* sub = static_cast<redisReply*>(redisCommand(c, "SUBSCRIBE %b", channel_.data(), channel_.size()));
    bool subscribed = sub && sub->type == REDIS_REPLY_ARRAY;
    if (sub) freeReplyObject(sub);
    if (!subscribed) return;
    // Read after the subscription holds: a change in between is both read and heard.
    refresh();
    live_.store(true, std::memory_order_release);
    auto nextRefresh = std::chrono::steady_clock::now() + kRefreshEvery;
    for (;;) {
        {
            std::lock_guard lock(mutex_);
            if (stopping_) return;
        }
        pollfd p{c->fd, POLLIN, 0};
        int ready = ::poll(&p, 1, kPollMs);
        if (ready < 0) continue;
        if (ready > 0) {
            if (redisBufferRead(c) != REDIS_OK) return;
            void* raw = nullptr;
            // One read may bring several messages or only part of one; raw stays null when no
            // complete reply is left.
            while (redisGetReplyFromReader(c, &raw) == REDIS_OK && raw) {
                auto* m = static_cast<redisReply*>(raw);
                // A published message has three elements with the payload last.
                if (m->type == REDIS_REPLY_ARRAY && m->elements == 3 && m->element[2]->type == REDIS_REPLY_STRING) {
                    take(std::string_view(m->element[2]->str, m->element[2]->len));
                }
                freeReplyObject(m);
                raw = nullptr;
            }
            if (c->err) return;
        }
        if (std::chrono::steady_clock::now() >= nextRefresh) {
            refresh();
            nextRefresh = std::chrono::steady_clock::now() + kRefreshEvery;
        }
    }
}

}  // namespace gv
