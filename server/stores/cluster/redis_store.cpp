// Ranks, the top ten and the per-address limits in Redis, shared by every instance.
// Handles no events; sorted sets and Lua scripts over a small pool of hiredis connections.
#include "stores/cluster/redis_store.hpp"

#include <hiredis/hiredis.h>
#include <sodium.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "core/request_log.hpp"
#include "core/validation.hpp"
#include "stores/cluster/pg_store.hpp"
#include "stores/cluster/version_watch.hpp"

namespace gv {
namespace {

constexpr int kConnectTimeoutMs = 2000;
constexpr auto kRebuildWait = std::chrono::seconds(60);
constexpr auto kRebuildPoll = std::chrono::milliseconds(20);
constexpr std::size_t kRebuildBatch = 2000;

std::string member(std::string_view name) { return asciiLower(name); }

// Every script first checks the "built" key, so that a wiped Redis is noticed on the spot.
constexpr const char* kLookup = R"lua(
if redis.call('EXISTS', KEYS[3]) == 0 then return -1 end
local s = redis.call('ZSCORE', KEYS[1], ARGV[1])
if s then return {s, redis.call('ZCOUNT', KEYS[1], '(' .. s, '+inf')} end
if redis.call('SISMEMBER', KEYS[2], ARGV[1]) == 1 then return {'0', redis.call('ZCOUNT', KEYS[1], '(0', '+inf')} end
return {}
)lua";

// Only grows: a rebuild from an older snapshot never lowers a newer best. The players hash
// holds each player's member of the order set, so that its old place can be taken out. A change
// publishes the new versions ("TOP BOARD") for every instance's copy and answers them, read back
// as text: Lua would print a number of 16 digits rounded to 14.
constexpr const char* kSet = R"lua(
if redis.call('EXISTS', KEYS[4]) == 0 then return -1 end
local new = tonumber(ARGV[2])
local k = tonumber(ARGV[3])
local cur = redis.call('ZSCORE', KEYS[1], ARGV[1])
if cur and tonumber(cur) > new then return 0 end
if redis.call('ZCOUNT', KEYS[1], '(' .. ARGV[2], '+inf') < k or (cur and redis.call('ZCOUNT', KEYS[1], '(' .. cur, '+inf') < k) then
  redis.call('INCR', KEYS[3])
end
redis.call('ZADD', KEYS[1], ARGV[2], ARGV[1])
local old = redis.call('HGET', KEYS[2], ARGV[1])
if old then redis.call('ZREM', KEYS[5], old) end
redis.call('ZADD', KEYS[5], 0, ARGV[4])
redis.call('HSET', KEYS[2], ARGV[1], ARGV[4])
redis.call('INCR', KEYS[6])
local b = redis.call('GET', KEYS[6])
local t = redis.call('GET', KEYS[3]) or '0'
redis.call('PUBLISH', ARGV[5], t .. ' ' .. b)
return {1, t, b}
)lua";

// Only the best it names (its member of the order set): a later best, set by a writer that
// reached Redis first, stays.
constexpr const char* kRemove = R"lua(
if redis.call('EXISTS', KEYS[4]) == 0 then return -1 end
local old = redis.call('HGET', KEYS[2], ARGV[1])
if old ~= ARGV[3] then return 0 end
local cur = redis.call('ZSCORE', KEYS[1], ARGV[1])
if cur and redis.call('ZCOUNT', KEYS[1], '(' .. cur, '+inf') < tonumber(ARGV[2]) then redis.call('INCR', KEYS[3]) end
redis.call('ZREM', KEYS[1], ARGV[1])
redis.call('ZREM', KEYS[5], old)
redis.call('HDEL', KEYS[2], ARGV[1])
redis.call('INCR', KEYS[6])
local b = redis.call('GET', KEYS[6])
local t = redis.call('GET', KEYS[3]) or '0'
redis.call('PUBLISH', ARGV[4], t .. ' ' .. b)
return {1, t, b}
)lua";

constexpr const char* kAccount = R"lua(
if redis.call('EXISTS', KEYS[2]) == 0 then return -1 end
return redis.call('SADD', KEYS[1], ARGV[1])
)lua";

// The first k members of the board's order set.
constexpr const char* kTop = R"lua(
if redis.call('EXISTS', KEYS[2]) == 0 then return -1 end
return redis.call('ZRANGE', KEYS[1], 0, tonumber(ARGV[1]) - 1)
)lua";

// The player's member in the order set, its place, the rows beside it, and how many score
// strictly more than the first of them (its score read back from the member's first digits).
constexpr const char* kAround = R"lua(
if redis.call('EXISTS', KEYS[1]) == 0 then return -1 end
local key = redis.call('HGET', KEYS[2], ARGV[1])
if not key then return {} end
local at = redis.call('ZRANK', KEYS[3], key)
local from = at - tonumber(ARGV[2])
if from < 0 then from = 0 end
local rows = redis.call('ZRANGE', KEYS[3], from, at + tonumber(ARGV[3]))
local first = 10000000000000 - tonumber(string.sub(rows[1], 1, 14))
return {from, at, redis.call('ZCOUNT', KEYS[4], '(' .. string.format('%d', first), '+inf'), rows}
)lua";

// The ranks' marker holds the run id of the Redis that built them; another run's is a snapshot's.
constexpr const char* kForgetOtherRun = R"lua(
local v = redis.call('GET', KEYS[1])
if v and v ~= ARGV[1] then redis.call('DEL', KEYS[1]) return 1 end
return 0
)lua";

constexpr const char* kBucket = R"lua(
local burst = tonumber(ARGV[1])
local rate = tonumber(ARGV[2])
local t = redis.call('TIME')
local now = tonumber(t[1]) + tonumber(t[2]) / 1000000
local b = redis.call('HMGET', KEYS[1], 'tokens', 'ts')
local tokens = tonumber(b[1]) or burst
local ts = tonumber(b[2]) or now
if now > ts then tokens = math.min(burst, tokens + (now - ts) * rate) end
local ok = 0
if tokens >= 1 then tokens = tokens - 1; ok = 1 end
redis.call('HSET', KEYS[1], 'tokens', tostring(tokens), 'ts', tostring(now))
local ms = 2592000000
if rate > 0 then ms = math.min(ms, math.ceil((burst - tokens) / rate * 1000) + 1000) end
redis.call('PEXPIRE', KEYS[1], ms)
return ok
)lua";

// The shared budget: one bucket for every instance and address, and what each neighbourhood
// took lately (decaying by e every period); a neighbourhood takes only while more is left than
// it took, so one flooding block leaves the rest to the others.
constexpr const char* kSharedBudget = R"lua(
local size = tonumber(ARGV[1])
local rate = tonumber(ARGV[2])
local period = tonumber(ARGV[3])
local t = redis.call('TIME')
local now = tonumber(t[1]) + tonumber(t[2]) / 1000000
local b = redis.call('HMGET', KEYS[1], 'tokens', 'ts')
local tokens = tonumber(b[1]) or size
local ts = tonumber(b[2]) or now
if now > ts then tokens = math.min(size, tokens + (now - ts) * rate) end
local u = redis.call('HMGET', KEYS[2], 'taken', 'ts')
local taken = tonumber(u[1]) or 0
local uts = tonumber(u[2]) or now
if now > uts then taken = taken * math.exp(-(now - uts) / period) end
local ok = 0
if tokens >= 1 and taken + 1 <= tokens then tokens = tokens - 1; taken = taken + 1; ok = 1 end
redis.call('HSET', KEYS[1], 'tokens', tostring(tokens), 'ts', tostring(now))
redis.call('PEXPIRE', KEYS[1], math.ceil(period * 1000) + 1000)
redis.call('HSET', KEYS[2], 'taken', tostring(taken), 'ts', tostring(now))
redis.call('PEXPIRE', KEYS[2], math.ceil(period * 10000))
return ok
)lua";

std::int64_t toInt(const redisReply* r) {
    if (!r) return 0;
    if (r->type == REDIS_REPLY_INTEGER) return r->integer;
    if (r->type == REDIS_REPLY_STRING || r->type == REDIS_REPLY_STATUS) return static_cast<std::int64_t>(std::strtod(r->str, nullptr));
    return 0;
}

bool isMissing(const redisReply* r) { return r && r->type == REDIS_REPLY_INTEGER && r->integer == -1; }

// kLookup's answer.
std::optional<Standing> standingOf(const redisReply* r) {
    if (!r || r->type != REDIS_REPLY_ARRAY || r->elements < 2) return std::nullopt;
    Standing s;
    s.score = toInt(r->element[0]);
    s.position = static_cast<std::uint64_t>(toInt(r->element[1])) + 1;
    return s;
}

// The order set's members: the score counted down from here, in 14 digits, sorts higher first.
constexpr std::int64_t kOrderBase = 10'000'000'000'000;
constexpr std::size_t kOrderScoreDigits = 14;
constexpr std::size_t kOrderNameAt = kOrderScoreDigits + 1 + 19 + 1;

// A member of the order set back as a row.
BoardRow rowOfOrderKey(const redisReply* r) {
    std::string_view key(r && r->str ? r->str : "", r ? r->len : 0);
    BoardRow row;
    if (key.size() < kOrderNameAt) return row;
    row.score = kOrderBase - std::strtoll(std::string(key.substr(0, kOrderScoreDigits)).c_str(), nullptr, 10);
    row.name = std::string(key.substr(kOrderNameAt));
    return row;
}

}  // namespace

std::string orderKey(std::int64_t score, std::int64_t seq, std::string_view name) {
    char digits[64];
    std::snprintf(digits, sizeof digits, "%014lld:%019lld:", static_cast<long long>(kOrderBase - std::clamp<std::int64_t>(score, 0, kOrderBase - 1)),
                  static_cast<long long>(std::max<std::int64_t>(seq, 0)));
    return digits + std::string(name);
}

RedisPool::Answer::~Answer() {
    if (r) freeReplyObject(r);
}

RedisPool::RedisPool(std::string host, int port, std::string password, std::string prefix)
    : host_(std::move(host)), port_(port), password_(std::move(password)), prefix_(std::move(prefix)) {}

RedisPool::~RedisPool() {
    for (redisContext* c : idle_) redisFree(c);
    sodium_memzero(password_.data(), password_.size());
}

redisContext* RedisPool::acquire() {
    {
        std::lock_guard lock(mutex_);
        if (!idle_.empty()) {
            redisContext* c = idle_.back();
            idle_.pop_back();
            return c;
        }
    }
    redisContext* c = connectOwn();
    checkRun(c);
    return c;
}

redisContext* RedisPool::connectOwn() {
    timeval timeout{kConnectTimeoutMs / 1000, (kConnectTimeoutMs % 1000) * 1000};
    redisContext* c = redisConnectWithTimeout(host_.c_str(), port_, timeout);
    if (!c || c->err) {
        if (c) redisFree(c);
        throw StoreUnavailable{"Redis unreachable"};
    }
    redisSetTimeout(c, timeout);
    if (!password_.empty()) {
        auto* r = static_cast<redisReply*>(redisCommand(c, "AUTH %b", password_.data(), password_.size()));
        bool ok = r && r->type != REDIS_REPLY_ERROR;
        if (r) freeReplyObject(r);
        if (!ok) {
            redisFree(c);
            throw StoreUnavailable{"Redis refused the password"};
        }
    }
    return c;
}

void RedisPool::guardBuiltMarker(std::string builtKey) {
    std::lock_guard lock(mutex_);
    builtKey_ = std::move(builtKey);
}

std::string RedisPool::runId() {
    std::lock_guard lock(mutex_);
    return runId_;
}

// On a new connection: which run of Redis this is, and whether the ranks' marker is its own.
void RedisPool::checkRun(redisContext* c) {
    std::string builtKey;
    {
        std::lock_guard lock(mutex_);
        builtKey = builtKey_;
    }
    auto* info = static_cast<redisReply*>(redisCommand(c, "INFO server"));
    std::string run;
    if (info && info->type == REDIS_REPLY_STRING) {
        std::string_view text(info->str, info->len);
        std::size_t at = text.find("run_id:");
        if (at != std::string_view::npos) {
            std::size_t end = text.find_first_of("\r\n", at);
            run = std::string(text.substr(at + 7, end == std::string_view::npos ? std::string_view::npos : end - at - 7));
        }
    }
    if (info) freeReplyObject(info);
    if (run.empty()) return;  // an unknown run: the marker is left as it is
    {
        std::lock_guard lock(mutex_);
        runId_ = run;
    }
    if (builtKey.empty()) return;
    // Deleted only when another run wrote it, so that a rebuild this run already finished stays.
    auto* r = static_cast<redisReply*>(redisCommand(c, "EVAL %s 1 %b %b", kForgetOtherRun, builtKey.data(), builtKey.size(),
                                                     run.data(), run.size()));
    bool ok = r && r->type != REDIS_REPLY_ERROR;
    if (r) freeReplyObject(r);
    if (!ok) {
        redisFree(c);
        throw StoreUnavailable{"Redis connection lost"};
    }
}

void RedisPool::release(redisContext* c) {
    std::lock_guard lock(mutex_);
    idle_.push_back(c);
}

RedisPool::Answer RedisPool::command(const std::vector<std::string>& args) {
    std::vector<Answer> out = pipeline({args});
    return std::move(out.front());
}

std::vector<RedisPool::Answer> RedisPool::pipeline(const std::vector<std::vector<std::string>>& commands) {
    try {
        return pipelineOnce(commands);
    } catch (const StoreUnavailable& e) {
        if (e.cause != "Redis connection lost") throw;
    }
    // The pooled connections may all be from before a Redis restart: once more on a fresh one.
    {
        std::lock_guard lock(mutex_);
        for (redisContext* c : idle_) redisFree(c);
        idle_.clear();
    }
    return pipelineOnce(commands);
}

std::vector<RedisPool::Answer> RedisPool::pipelineOnce(const std::vector<std::vector<std::string>>& commands) {
    redisContext* c = acquire();
    for (const auto& args : commands) {
        std::vector<const char*> argv;
        std::vector<std::size_t> lens;
        for (const std::string& a : args) {
            argv.push_back(a.data());
            lens.push_back(a.size());
        }
        redisAppendCommandArgv(c, static_cast<int>(argv.size()), argv.data(), lens.data());
    }
    std::vector<Answer> out;
    std::string error;
    for (std::size_t i = 0; i < commands.size(); ++i) {
        void* raw = nullptr;
        if (redisGetReply(c, &raw) != REDIS_OK || !raw) {
            redisFree(c);
            throw StoreUnavailable{"Redis connection lost"};
        }
        Answer a(static_cast<redisReply*>(raw));
        if (a.r->type == REDIS_REPLY_ERROR && error.empty()) {
            error = std::string_view(a.r->str, a.r->len).starts_with("NOSCRIPT") ? "Redis NOSCRIPT" : "Redis error";
        }
        out.push_back(std::move(a));
    }
    release(c);
    if (!error.empty()) throw StoreUnavailable{error};
    return out;
}

std::string RedisPool::scriptSha(const char* body) {
    {
        std::lock_guard lock(shaMutex_);
        auto it = shas_.find(body);
        if (it != shas_.end()) return it->second;
    }
    Answer loaded = command({"SCRIPT", "LOAD", body});
    std::string sha(loaded.r->str, loaded.r->len);
    std::lock_guard lock(shaMutex_);
    shas_[body] = sha;
    return sha;
}

RedisPool::Answer RedisPool::eval(const char* body, const std::vector<std::string>& keys,
                                  const std::vector<std::string>& args) {
    for (int attempt = 0;; ++attempt) {
        std::string sha = scriptSha(body);
        std::vector<std::string> cmd = {"EVALSHA", sha, std::to_string(keys.size())};
        cmd.insert(cmd.end(), keys.begin(), keys.end());
        cmd.insert(cmd.end(), args.begin(), args.end());
        try {
            return command(cmd);
        } catch (const StoreUnavailable& e) {
            if (e.cause != "Redis NOSCRIPT" || attempt > 0) throw;
            std::lock_guard lock(shaMutex_);
            shas_.erase(body);  // Redis restarted and forgot it
        }
    }
}

RedisRanking::RedisRanking(RedisPool& redis, PgWriter& source, FaultLog* faults)
    : redis_(redis),
      source_(source),
      faults_(faults),
      ranks_(redis.key("ranks")),
      players_(redis.key("players")),
      accounts_(redis.key("accounts")),
      order_(redis.key("order")),
      topver_(redis.key("topver")),
      boardver_(redis.key("boardver")),
      built_(redis.key("built")),
      rebuilding_(redis.key("rebuilding")),
      versions_(redis.key("versions")),
      watch_(std::make_unique<VersionWatch>(redis, versions_, topver_, boardver_)) {
    redis_.guardBuiltMarker(built_);
}

RedisRanking::~RedisRanking() { stopWatch(); }

void RedisRanking::startWatch() { watch_->start(); }

void RedisRanking::stopWatch() { watch_->stop(); }

void RedisRanking::sawChange(const RedisPool::Answer& a) {
    const redisReply* r = a.r;
    if (r->type != REDIS_REPLY_ARRAY || r->elements < 3) return;
    // As text: Lua would print a version of 16 digits rounded to 14.
    auto version = [](const redisReply* v) { return v->type == REDIS_REPLY_STRING ? std::strtoull(v->str, nullptr, 10) : 0; };
    watch_->saw(version(r->element[1]), version(r->element[2]));
}

RedisPool::Answer RedisRanking::script(const char* body, std::vector<std::string> keys, std::vector<std::string> args) {
    RedisPool::Answer a = redis_.eval(body, keys, args);
    if (stale_.exchange(false)) {
        redis_.command({"DEL", built_});
        a = redis_.eval(body, keys, args);
    }
    if (!isMissing(a.r)) return a;
    rebuild();
    RedisPool::Answer again = redis_.eval(body, keys, args);
    if (isMissing(again.r)) throw StoreUnavailable{"Redis ranks missing after a rebuild"};
    return again;
}

void RedisRanking::watchRepairs() {
    if (source_.latestRankRepair() <= 0) return;
    try {
        redis_.command({"DEL", built_});  // the next request rebuilds, and the rebuild clears the marks
    } catch (const StoreUnavailable&) {
    }
}

void RedisRanking::ensureBuilt() {
    if (source_.latestRankRepair() > 0) redis_.command({"DEL", built_});
    std::vector<RedisPool::Answer> a =
        redis_.pipeline({{"EXISTS", built_}, {"ZCARD", ranks_}, {"ZCARD", order_}});
    bool built = toInt(a[0].r) != 0;
    // Ranks filled by a version that kept no order set: built again, this time with it.
    bool orderMissing = toInt(a[1].r) > 0 && toInt(a[2].r) == 0;
    if (built && orderMissing) redis_.command({"DEL", built_});
    if (!built || orderMissing) rebuild();
}

void RedisRanking::rebuild() {
    char tokenBytes[16];
    randombytes_buf(tokenBytes, sizeof tokenBytes);
    std::string token(tokenBytes, sizeof tokenBytes);
    auto deadline = std::chrono::steady_clock::now() + kRebuildWait;
    for (;;) {
        if (toInt(redis_.command({"EXISTS", built_}).r) != 0) return;  // another instance finished it
        RedisPool::Answer lock = redis_.command({"SET", rebuilding_, token, "NX", "PX", "60000"});
        if (lock.r->type == REDIS_REPLY_STATUS) break;
        if (std::chrono::steady_clock::now() > deadline) throw StoreUnavailable{"Redis rebuild did not finish"};
        std::this_thread::sleep_for(kRebuildPoll);
    }
    logLine("Redis ranks missing: rebuilding them from PostgreSQL");
    // Read before the data is taken: a restart during the rebuild then leaves another run's marker.
    std::string builtBy = redis_.runId();
    redis_.command({"DEL", ranks_, players_, accounts_, order_});
    std::vector<std::vector<std::string>> batch;
    bool flushFailed = false;
    auto flush = [&] {
        if (batch.empty()) return;
        try {
            redis_.pipeline(batch);
        } catch (const StoreUnavailable&) {
            flushFailed = true;
        }
        batch.clear();
    };
    std::int64_t repairsSeen = 0;
    bool loaded = source_.loadAll(
        [&](const StoreTx::Score& s) {
            std::string m = member(s.player);
            batch.push_back({"ZADD", ranks_, std::to_string(s.score), m});
            std::string k = orderKey(s.score, s.seq, s.player);
            batch.push_back({"ZADD", order_, "0", k});
            batch.push_back({"HSET", players_, m, k});
            if (batch.size() >= kRebuildBatch) flush();
        },
        [&](const std::string& name) {
            batch.push_back({"SADD", accounts_, member(name)});
            if (batch.size() >= kRebuildBatch) flush();
        },
        &repairsSeen);
    flush();
    if (!loaded || flushFailed) {
        redis_.command({"DEL", rebuilding_});
        throw StoreUnavailable{loaded ? "Redis rebuild failed" : "PostgreSQL unreadable for the rebuild"};
    }
    // A version no cache can hold yet: the time in microseconds.
    auto micros = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    std::string version = std::to_string(micros);
    redis_.pipeline({{"SET", topver_, version},
                     {"SET", boardver_, version},
                     {"SET", built_, builtBy.empty() ? std::string("1") : builtBy},
                     {"DEL", rebuilding_},
                     {"PUBLISH", versions_, version + " " + version}});
    watch_->saw(static_cast<std::uint64_t>(micros), static_cast<std::uint64_t>(micros));
    source_.clearRankRepairs(repairsSeen);
}

std::optional<Standing> RedisRanking::lookup(std::string_view name) {
    return standingOf(script(kLookup, {ranks_, accounts_, built_}, {member(name)}).r);
}

std::vector<BoardRow> RedisRanking::top(std::size_t k) {
    std::vector<BoardRow> rows;
    if (k == 0) return rows;
    RedisPool::Answer a = script(kTop, {order_, built_}, {std::to_string(k)});
    if (a.r->type != REDIS_REPLY_ARRAY) return rows;
    for (std::size_t i = 0; i < a.r->elements; ++i) rows.push_back(rowOfOrderKey(a.r->element[i]));
    return rows;
}

std::optional<BoardSlice> RedisRanking::around(std::string_view name, std::size_t before, std::size_t after) {
    RedisPool::Answer a = script(kAround, {built_, players_, order_, ranks_},
                                 {member(name), std::to_string(before), std::to_string(after)});
    if (a.r->type != REDIS_REPLY_ARRAY || a.r->elements < 4 || a.r->element[3]->type != REDIS_REPLY_ARRAY) return std::nullopt;
    BoardSlice slice;
    slice.firstIndex = static_cast<std::size_t>(toInt(a.r->element[0]));
    std::size_t at = static_cast<std::size_t>(toInt(a.r->element[1]));
    slice.player = at - slice.firstIndex;
    slice.firstRank = static_cast<std::uint64_t>(toInt(a.r->element[2])) + 1;
    const redisReply* rows = a.r->element[3];
    for (std::size_t i = 0; i < rows->elements; ++i) slice.rows.push_back(rowOfOrderKey(rows->element[i]));
    if (slice.player >= slice.rows.size()) return std::nullopt;
    return slice;
}

std::uint64_t RedisRanking::topVersion() {
    if (watch_->live()) return watch_->top();
    // A plain GET: after a wipe it answers nothing (0), no cached body matches, and top() rebuilds.
    RedisPool::Answer a = redis_.command({"GET", topver_});
    return a.r->type == REDIS_REPLY_STRING ? std::strtoull(a.r->str, nullptr, 10) : 0;
}

std::uint64_t RedisRanking::boardVersion() {
    if (watch_->live()) return watch_->board();
    // Like topVersion(): after a wipe 0, which no cached answer holds, and around() rebuilds.
    RedisPool::Answer a = redis_.command({"GET", boardver_});
    return a.r->type == REDIS_REPLY_STRING ? std::strtoull(a.r->str, nullptr, 10) : 0;
}

template <typename F>
void RedisRanking::change(F&& f) {
    try {
        f();
    } catch (const StoreUnavailable&) {
        // This instance rebuilds when it next reaches Redis; the mark in PostgreSQL makes any
        // instance do it, should this one be gone by then.
        stale_.store(true);
        source_.noteRanksStale();
        throw;
    }
}

void RedisRanking::setScore(std::string_view name, std::int64_t score, std::int64_t seq) {
    change([&] {
        sawChange(script(kSet, {ranks_, players_, topver_, built_, order_, boardver_},
                         {member(name), std::to_string(score), std::to_string(kTrackedTopRows),
                          orderKey(score, seq, name), versions_}));
    });
}

void RedisRanking::removeScore(std::string_view name, std::int64_t score, std::int64_t seq) {
    change([&] {
        sawChange(script(kRemove, {ranks_, players_, topver_, built_, order_, boardver_},
                         {member(name), std::to_string(kTrackedTopRows), orderKey(score, seq, name), versions_}));
    });
}

void RedisRanking::addAccount(std::string_view name) {
    change([&] { script(kAccount, {accounts_, built_}, {member(name)}); });
}

RedisLimiter::RedisLimiter(RedisPool& redis, std::string kind, double burst, double perPeriod, double periodSeconds,
                           std::shared_ptr<const AddressHasher> hasher)
    : redis_(redis),
      hasher_(std::move(hasher)),
      prefix_(redis.key("limit:" + kind + ":")),
      burst_(std::to_string(std::max(1.0, burst))),
      perSecond_(std::to_string(std::max(0.0, perPeriod) / std::max(1e-9, periodSeconds))) {}

bool RedisLimiter::allow(std::string_view key) {
    constexpr std::size_t kKeyBytes = 16;
    AddressHash h = hasher_->hash(key);
    char hex[kKeyBytes * 2 + 1];
    sodium_bin2hex(hex, sizeof hex, h.data(), kKeyBytes);
    RedisPool::Answer a = redis_.eval(kBucket, {prefix_ + hex}, {burst_, perSecond_});
    return toInt(a.r) == 1;
}

RedisSharedBudget::RedisSharedBudget(RedisPool& redis, std::string kind, double perPeriod, double periodSeconds,
                                     std::shared_ptr<const AddressHasher> hasher)
    : redis_(redis),
      hasher_(std::move(hasher)),
      prefix_(redis.key("budget:" + kind + ":")),
      size_(std::to_string(std::max(1.0, perPeriod))),
      perSecond_(std::to_string(std::max(1.0, perPeriod) / std::max(1e-9, periodSeconds))),
      period_(std::to_string(std::max(1e-9, periodSeconds))) {}

bool RedisSharedBudget::allow(std::string_view key) {
    constexpr std::size_t kKeyBytes = 16;
    std::string hood = neighbourhoodKey(key);
    AddressHash h = hasher_->hash(hood.empty() ? key : std::string_view(hood));
    char hex[kKeyBytes * 2 + 1];
    sodium_bin2hex(hex, sizeof hex, h.data(), kKeyBytes);
    RedisPool::Answer a = redis_.eval(kSharedBudget, {prefix_ + "all", prefix_ + hex}, {size_, perSecond_, period_});
    return toInt(a.r) == 1;
}

}  // namespace gv
