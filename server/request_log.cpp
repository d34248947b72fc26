// The request log: one line per request on stderr, never carrying a secret.
// Handles no events; time stamp, fixed fields, lines batched in stderr's buffer and flushed by a timer.
#include "request_log.hpp"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <string>

namespace gv {
namespace {

// Guards stderr and its buffer: the writers and LogFlusher all take it.
std::mutex gLogMutex;

std::string timeStamp() {
    using namespace std::chrono;
    // Read once, so that the seconds and the milliseconds belong to the same instant.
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

// The line arrives with its newline and goes out in one call under the lock, so lines of two
// threads do not mix.
void writeLine(const std::string& line) {
    std::lock_guard lock(gLogMutex);
    std::fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace

LogFlusher::LogFlusher(std::chrono::milliseconds interval) : interval_(interval) {
    // Static because stderr keeps using the buffer after the constructor returns.
    static char buffer[1 << 16];
    std::setvbuf(stderr, buffer, _IOFBF, sizeof buffer);
    thread_ = std::thread([this] {
        std::unique_lock lock(mutex_);
        while (!stopping_) {
            // Waiting releases mutex_, which lets the destructor in. An early wake-up only means
            // an early flush.
            wake_.wait_for(lock, interval_);
            std::lock_guard logLock(gLogMutex);
            std::fflush(stderr);
        }
    });
}

LogFlusher::~LogFlusher() {
    {
        // The thread holds mutex_ from its test of stopping_ until it waits, so the flag cannot
        // change in between and the notification is not lost. The lock must be gone before join(),
        // as the thread needs it to wake.
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    thread_.join();
    std::lock_guard logLock(gLogMutex);
    std::fflush(stderr);
    // Lines logged after this appear at once, with no thread left to flush them.
    std::setvbuf(stderr, nullptr, _IONBF, 0);
}

void logRequest(std::string_view address, std::string_view method, int status, double milliseconds) {
    char tail[64];
    // Only the numbers pass through the fixed buffer; address and method are appended to the
    // string, so their length cannot cut the line.
    std::snprintf(tail, sizeof tail, " %d %.2fms\n", status, milliseconds);
    std::string line = timeStamp();
    line += ' ';
    line += address.empty() ? std::string_view("-") : address;
    line += ' ';
    line += method;
    line += tail;
    writeLine(line);
}

void logLine(std::string_view text) {
    std::string line = timeStamp();
    line += ' ';
    line += text;
    line += '\n';
    writeLine(line);
}

}  // namespace gv
