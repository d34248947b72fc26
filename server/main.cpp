// gravanta-server: the account and leaderboard service of the game, over HTTP on SQLite.
// Handles the command line, start-up, SIGTERM/SIGINT (graceful stop, exit 0).
#include <pthread.h>
#include <signal.h>
#include <sodium.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "committer.hpp"
#include "gravanta_version.hpp"
#include "credentials.hpp"
#include "fault_log.hpp"
#include "http_front.hpp"
#include "options.hpp"
#include "rate_limiter.hpp"
#include "request_log.hpp"
#include "service.hpp"
#include "standings.hpp"
#include "store.hpp"

namespace {

// Starts the server step by step, serves on the main thread and shuts down in a fixed order. A bad
// command line exits with 2, and a failed later step of the start with 1. Scores and names are
// loaded from the store into memory before the service is built over the committer, standings and
// limiters. A second thread waits for signals and stops the front, which makes run return. The
// front is then destroyed first, the committer stopped next and the store closed last.
constexpr auto kLogFlushInterval = std::chrono::milliseconds(100);

// Loads every stored score and account name into memory.
void loadStandings(gv::Store& store, gv::Standings& standings) {
    standings.reserve(static_cast<std::size_t>(store.scoreCount()));
    store.forEachScore([&](const gv::Store::Score& s) { standings.setScore(s.player, s.score, s.seq); });
    store.forEachAccountName([&](std::string_view name) { standings.addAccount(name); });
}

// Every open connection takes a descriptor: allow as many as the system lets this process have.
void raiseDescriptorLimit() {
    rlimit limit{};
    // Raises the soft limit to the hard one, which needs no privilege. If either call fails, the
    // old limit stays and the start goes on.
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
}

constexpr double kSecondsPerHour = 3600;
constexpr double kSecondsPerSecond = 1;

}  // namespace

int main(int argc, char** argv) {
    std::string error;
    auto options = gv::parseOptions(argc, argv, error);
    if (!options) {
        std::fprintf(stderr, "gravanta-server: %s\n%s", error.c_str(), gv::usageText());
        return 2;
    }
    if (options->help) {
        std::fputs(gv::usageText(), stdout);
        return 0;
    }
    if (options->version) {
        std::printf("gravanta-server %s\n", gv::kVersion);
        return 0;
    }
    umask(077);  // the database holds password hashes: owner only
    // sodium_init returns 1 when the library is already set up, so only a negative result is a
    // failure.
    if (sodium_init() < 0) {
        std::fprintf(stderr, "gravanta-server: libsodium failed to start\n");
        return 1;
    }

    // Signals are taken by one thread with sigwait, so every other thread blocks them.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGUSR1);
    // New threads inherit this mask, so it must be set before the first one is created. sigwait
    // also needs its signals blocked, or their default action could end the process.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    // Writing to a connection the peer has closed then fails with EPIPE instead of ending the
    // process.
    signal(SIGPIPE, SIG_IGN);
    gv::LogFlusher logFlusher(kLogFlushInterval);  // after the mask: its thread must not take SIGTERM

    std::filesystem::path dbPath(options->dbPath);
    if (dbPath.has_parent_path()) {
        std::error_code ec;
        // This overload reports through ec and does not throw on a file system error. The code is
        // not read; whether the start goes on depends on opening the store below.
        std::filesystem::create_directories(dbPath.parent_path(), ec);
    }
    auto store = gv::Store::open(options->dbPath, error);
    if (!store) {
        std::fprintf(stderr, "gravanta-server: %s\n", error.c_str());
        return 1;
    }
    auto addressKey = gv::loadOrCreateAddressKey(options->addressKeyPath, error);
    if (!addressKey) {
        std::fprintf(stderr, "gravanta-server: %s\n", error.c_str());
        return 1;
    }
    raiseDescriptorLimit();
    gv::Standings standings;
    // Done before the front binds, so no request is served from half-filled standings.
    loadStandings(*store, standings);

    gv::FaultLog faults;
    gv::Committer committer(*store, &faults);
    gv::Credentials credentials(options->parallelHashes);
    gv::RateLimiter authLimiter(options->authBurst, options->authPerMinute);
    gv::RateLimiter guestReports(options->guestReportsBurst, options->guestReportsPerSecond, kSecondsPerSecond);
    gv::RateLimiter newGuests(options->guestNewPerHour, options->guestNewPerHour, kSecondsPerHour);
    // The policy points at the two limiters, so they are declared before the service and, as
    // locals, are destroyed after it.
    gv::GuestPolicy guests{&guestReports, &newGuests, std::make_shared<const gv::AddressHasher>(*addressKey),
                           options->guestRebindSeconds, options->scoreCeiling};
    // Must follow the construction of the hasher, which reads the key. From here on this copy
    // holds only zeros.
    sodium_memzero(addressKey->data(), addressKey->size());
    gv::Service service(committer, standings, credentials, authLimiter, guests);
    auto front = std::make_unique<gv::HttpFront>(service, *options);

    int port = front->bind();
    if (port < 0) {
        std::fprintf(stderr, "gravanta-server: cannot listen on %s:%d\n", options->host.c_str(), options->port);
        committer.stop();
        return 1;
    }
    gv::logLine("gravanta-server listening on " + options->host + ":" + std::to_string(port) + ", database " +
                options->dbPath + ", " + std::to_string(standings.players()) + " players");
    std::printf("listening on %s:%d\n", options->host.c_str(), port);
    // Output to a pipe or file is held in a buffer, so without the flush a program waiting for
    // this line might not see it while the server runs.
    std::fflush(stdout);

    // Captures the signal set and the front by reference, so the thread must be joined before
    // either goes away.
    std::thread signalWaiter([&] {
        int received = 0;
        sigwait(&signals, &received);
        if (received == SIGUSR1) return;  // the server ended by itself
        gv::logLine(received == SIGTERM ? "SIGTERM: finishing requests" : "SIGINT: finishing requests");
        front->stop();
    });

    bool clean = front->run();
    // Wakes the waiter when run ended without a signal. After a SIGTERM the thread may be done
    // already, but its handle stays valid until the join, so this call has to come first.
    pthread_kill(signalWaiter.native_handle(), SIGUSR1);
    signalWaiter.join();
    // Only after the join, since the waiter calls stop on this object.
    front.reset();  // the workers finish the requests they hold

    // The committer works on the store, so it has to stop before the store is released.
    committer.stop();
    store.reset();
    gv::logLine("gravanta-server stopped");
    return clean ? 0 : 1;
}
