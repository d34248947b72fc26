// The request log: one line per request on stderr, never carrying a secret.
// Handles no events; time stamp, fixed fields, lines gathered per thread and written out by a timer.
#include "core/request_log.hpp"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace gv {
namespace {

std::mutex gLogMutex;

std::string timeStamp() {
    using namespace std::chrono;
    auto now = system_clock::now();
    std::time_t seconds = system_clock::to_time_t(now);
    auto millis = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900, utc.tm_mon + 1,
                  utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, static_cast<int>(millis));
    return buf;
}

// While a LogFlusher runs, each thread gathers its lines in a buffer of its own (a lock nobody
// else takes but the flusher), so that busy request threads neither wait for each other nor
// write to the log file themselves.
struct ThreadLines {
    std::mutex mutex;
    std::string text;
    // Request lines alike (one client, method and status) since the last write-out: the first
    // is written, the rest only counted, so that one client's flood adds a line per interval
    // and thread instead of a line per request.
    std::unordered_map<std::string, std::uint64_t> repeats;
};
constexpr std::size_t kSpillBytes = 1 << 22;  // about 0.4 s of a busy loop's lines
std::atomic<bool> gGathering{false};
std::mutex gRegistryMutex;
std::vector<std::shared_ptr<ThreadLines>> gThreads;
thread_local std::shared_ptr<ThreadLines> tLines;

void writeOut(const std::string& text) {
    std::lock_guard lock(gLogMutex);
    std::fwrite(text.data(), 1, text.size(), stderr);
}

// Appends the "+N more" lines of the repeats counted and forgets them; `lines` locked.
void closeRepeats(ThreadLines& lines) {
    if (lines.repeats.empty()) return;
    std::string stamp;
    for (const auto& [key, count] : lines.repeats) {
        if (count == 0) continue;
        if (stamp.empty()) stamp = timeStamp();
        lines.text += stamp + ' ' + key + " +" + std::to_string(count) + " more\n";
    }
    lines.repeats.clear();
}

// `repeatKey`: "CLIENT METHOD STATUS" of a request line, empty for free text. `line` makes the
// line: a repeat is only counted, so the time stamp and the figures are not formatted for it.
template <typename MakeLine>
void writeLine(MakeLine line, const std::string& repeatKey = {}) {
    if (!gGathering.load(std::memory_order_acquire)) {
        writeOut(line());
        return;
    }
    if (!tLines) {
        tLines = std::make_shared<ThreadLines>();
        std::lock_guard lock(gRegistryMutex);
        gThreads.push_back(tLines);
    }
    std::string spill;
    {
        std::lock_guard lock(tLines->mutex);
        if (!repeatKey.empty()) {
            auto [it, first] = tLines->repeats.try_emplace(repeatKey, 0);
            if (!first) {
                ++it->second;
                return;
            }
        }
        tLines->text += line();
        if (tLines->text.size() >= kSpillBytes) spill.swap(tLines->text);
    }
    if (!spill.empty()) writeOut(spill);
}

// Writes out every thread's gathered lines.
void gatherAll() {
    std::vector<std::shared_ptr<ThreadLines>> threads;
    {
        std::lock_guard lock(gRegistryMutex);
        threads = gThreads;
    }
    std::string all;
    for (const auto& t : threads) {
        std::lock_guard lock(t->mutex);
        closeRepeats(*t);
        all += t->text;
        t->text.clear();
    }
    std::lock_guard lock(gLogMutex);
    if (!all.empty()) std::fwrite(all.data(), 1, all.size(), stderr);
    std::fflush(stderr);
}

}  // namespace

LogFlusher::LogFlusher(std::chrono::milliseconds interval) : interval_(interval) {
    static char buffer[1 << 16];
    std::setvbuf(stderr, buffer, _IOFBF, sizeof buffer);
    gGathering.store(true, std::memory_order_release);
    thread_ = std::thread([this] {
        std::unique_lock lock(mutex_);
        while (!stopping_) {
            wake_.wait_for(lock, interval_);
            gatherAll();
        }
    });
}

LogFlusher::~LogFlusher() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    thread_.join();
    gGathering.store(false, std::memory_order_release);
    gatherAll();
    std::lock_guard logLock(gLogMutex);
    std::setvbuf(stderr, nullptr, _IONBF, 0);
}

void logRequest(std::string_view client, std::string_view method, int status, double milliseconds) {
    std::string key(client.empty() ? std::string_view("-") : client);
    key += ' ';
    key += method;
    key += ' ';
    key += std::to_string(status);
    writeLine(
        [&] {
            char tail[64];
            std::snprintf(tail, sizeof tail, " %.2fms\n", milliseconds);
            std::string line = timeStamp();
            line += ' ';
            line += key;
            line += tail;
            return line;
        },
        key);
}

void logLine(std::string_view text) {
    writeLine([&] {
        std::string line = timeStamp();
        line += ' ';
        line += text;
        line += '\n';
        return line;
    });
}

}  // namespace gv
