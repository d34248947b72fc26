// gravanta-server: the account and leaderboard service of the game, over HTTP on SQLite.
// Handles the command line, start-up, SIGTERM/SIGINT (graceful stop, exit 0).
#include <pthread.h>
#include <signal.h>
#include <sodium.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <cstdio>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "app/http_front.hpp"
#include "app/options.hpp"
#include "core/fault_log.hpp"
#include "core/request_log.hpp"
#include "gravanta_version.hpp"
#include "page/board_page.hpp"
#include "service/credentials.hpp"
#include "service/service.hpp"
#include "stores/cluster/pg_store.hpp"
#include "stores/cluster/redis_store.hpp"
#include "stores/embedded/committer.hpp"
#include "stores/embedded/rate_limiter.hpp"
#include "stores/embedded/standings.hpp"
#include "stores/embedded/store.hpp"

namespace {

// Makes whatever is missing of the folder that holds a state file, each new part owner-only
// (folders that exist keep their modes): the database and the address key hold what only the
// service may read, and nothing else makes their folder on a fresh machine.
bool makeStateFolder(const std::string& file, std::string& error) {
    const std::filesystem::path folder = std::filesystem::path(file).parent_path();
    if (folder.empty()) return true;
    std::filesystem::path part;
    for (const auto& name : folder) {
        part /= name;
        if (::mkdir(part.c_str(), 0700) == 0 || errno == EEXIST) continue;
        error = "cannot create the folder " + part.string() + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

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
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
}

constexpr double kSecondsPerHour = 3600;
constexpr double kSecondsPerSecond = 1;
constexpr double kSecondsPerMinute = 60;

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
    if (sodium_init() < 0) {
        std::fprintf(stderr, "gravanta-server: libsodium failed to start\n");
        return 1;
    }

    if (!options->clientTag.empty()) {
        // Only an existing key: a new one would give a tag no log holds.
        std::error_code ec;
        if (!std::filesystem::exists(options->addressKeyPath, ec)) {
            std::fprintf(stderr, "gravanta-server: no address key at %s\n", options->addressKeyPath.c_str());
            return 1;
        }
        auto key = gv::loadOrCreateAddressKey(options->addressKeyPath, error);
        if (!key) {
            std::fprintf(stderr, "gravanta-server: %s\n", error.c_str());
            return 1;
        }
        std::printf("%s\n", gv::AddressHasher(*key).tag(gv::rateLimitKey(options->clientTag)).c_str());
        sodium_memzero(key->data(), key->size());
        return 0;
    }

    // Signals are taken by one thread with sigwait, so every other thread blocks them.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGUSR1);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    signal(SIGPIPE, SIG_IGN);
    gv::LogFlusher logFlusher(kLogFlushInterval);  // after the mask: its thread must not take SIGTERM

    const bool cluster = options->store == "cluster";
    // The state folders first: on a fresh machine neither the key's nor the database's exists.
    for (const std::string& file : {options->addressKeyPath, cluster ? std::string() : options->dbPath}) {
        if (!file.empty() && !makeStateFolder(file, error)) {
            std::fprintf(stderr, "gravanta-server: %s\n", error.c_str());
            return 1;
        }
    }
    auto addressKey = gv::loadOrCreateAddressKey(options->addressKeyPath, error);
    if (!addressKey) {
        std::fprintf(stderr, "gravanta-server: %s\n", error.c_str());
        return 1;
    }
    auto hasher = std::make_shared<const gv::AddressHasher>(*addressKey);
    sodium_memzero(addressKey->data(), addressKey->size());
    raiseDescriptorLimit();

    gv::FaultLog faults;
    gv::Credentials credentials(options->parallelHashes);

    // The embedded store: SQLite, its single group-committing writer, ranks and limits in memory.
    std::unique_ptr<gv::Store> store;
    std::unique_ptr<gv::Committer> committer;
    std::unique_ptr<gv::Standings> standings;
    // The cluster store: PostgreSQL for the data, Redis for ranks and limits, nothing in here
    // that another instance would need.
    std::unique_ptr<gv::PgWriter> pg;
    std::unique_ptr<gv::RedisPool> redis;
    std::unique_ptr<gv::RedisRanking> redisRanks;
    std::unique_ptr<gv::Limiter> authLimiter, guestReports, newGuests, newGuestsShared, accountReports, pageLimiter;
    gv::Writer* writer = nullptr;
    gv::Ranking* ranks = nullptr;
    std::string where;
    if (!cluster) {
        store = gv::Store::open(options->dbPath, error);
        if (!store) {
            std::fprintf(stderr, "gravanta-server: %s\n", error.c_str());
            return 1;
        }
        standings = std::make_unique<gv::Standings>();
        loadStandings(*store, *standings);
        committer = std::make_unique<gv::Committer>(*store, &faults);
        authLimiter = std::make_unique<gv::RateLimiter>(options->authBurst, options->authPerMinute);
        guestReports = std::make_unique<gv::RateLimiter>(options->guestReportsBurst, options->guestReportsPerSecond,
                                                         kSecondsPerSecond);
        newGuests = std::make_unique<gv::RateLimiter>(options->guestNewPerHour, options->guestNewPerHour, kSecondsPerHour);
        newGuestsShared = std::make_unique<gv::SharedBudget>(options->guestNewTotalPerMinute, kSecondsPerMinute);
        accountReports = std::make_unique<gv::RateLimiter>(options->accountReportsBurst, options->accountReportsPerSecond,
                                                           kSecondsPerSecond);
        pageLimiter = std::make_unique<gv::RateLimiter>(options->pageBurst, options->pagePerSecond, kSecondsPerSecond);
        writer = committer.get();
        ranks = standings.get();
        where = "database " + options->dbPath + ", " + std::to_string(standings->players()) + " players";
    } else {
        pg = gv::PgWriter::open(options->postgres, options->pgConnections, &faults, error);
        if (!pg) {
            std::fprintf(stderr, "gravanta-server: %s\n", error.c_str());
            return 1;
        }
        const char* redisPassword = std::getenv("GRAVANTA_REDIS_PASSWORD");
        redis = std::make_unique<gv::RedisPool>(options->redisHost, options->redisPort, redisPassword ? redisPassword : "",
                                                options->redisPrefix);
        redisRanks = std::make_unique<gv::RedisRanking>(*redis, *pg, &faults);
        try {
            redisRanks->ensureBuilt();
        } catch (const gv::StoreUnavailable& e) {
            // Serve anyway: reads answer 503 until Redis is back, and the ranks are rebuilt then.
            gv::logLine("Redis not ready at start (" + e.cause + "); the ranks are rebuilt when it is");
        }
        authLimiter = std::make_unique<gv::RedisLimiter>(*redis, "auth", options->authBurst, options->authPerMinute, 60.0,
                                                         hasher);
        guestReports = std::make_unique<gv::RedisLimiter>(*redis, "reports", options->guestReportsBurst,
                                                          options->guestReportsPerSecond, kSecondsPerSecond, hasher);
        newGuests = std::make_unique<gv::RedisLimiter>(*redis, "newguests", options->guestNewPerHour,
                                                       options->guestNewPerHour, kSecondsPerHour, hasher);
        newGuestsShared = std::make_unique<gv::RedisSharedBudget>(*redis, "newguests", options->guestNewTotalPerMinute,
                                                                  kSecondsPerMinute, hasher);
        accountReports = std::make_unique<gv::RedisLimiter>(*redis, "accountreports", options->accountReportsBurst,
                                                            options->accountReportsPerSecond, kSecondsPerSecond, hasher);
        pageLimiter = std::make_unique<gv::RedisLimiter>(*redis, "page", options->pageBurst, options->pagePerSecond,
                                                         kSecondsPerSecond, hasher);
        writer = pg.get();
        ranks = redisRanks.get();
        where = "PostgreSQL and Redis " + options->redisHost + ":" + std::to_string(options->redisPort);
    }

    gv::GuestPolicy guests{guestReports.get(), newGuests.get(), hasher, options->guestRebindSeconds,
                           options->scoreCeiling, newGuestsShared.get(), accountReports.get()};
    // Wrong passwords per account are counted in each instance's memory: on the cluster an
    // attacker spread over N instances gets N allowances, still far below guessing speed.
    gv::AccountGuard loginGuard(options->loginFailuresBurst, options->loginFailuresPerHour);
    gv::Service service(*writer, *ranks, credentials, *authLimiter, guests, {}, &faults, &loginGuard);
    std::unique_ptr<gv::WebRoot> play;
    if (!options->webRoot.empty()) {
        play = std::make_unique<gv::WebRoot>(options->webRoot);
        if (!play->ok()) {
            std::fprintf(stderr, "gravanta-server: --web-root: %s\n", play->error().c_str());
            if (committer) committer->stop();
            if (pg) pg->stop();
            return 1;
        }
        gv::logLine("serving the browser build at /play/: " + std::to_string(play->files()) + " files from " +
                    options->webRoot + ", " + std::to_string(play->compressedBytes() / 1024) + " KiB compressed");
    }
    gv::BoardPages pages(*ranks, pageLimiter.get(), &faults, play != nullptr);
    auto front = std::make_unique<gv::HttpFront>(service, *options, &pages, play.get());
    auto stopStorage = [&] {
        if (committer) committer->stop();
        if (pg) pg->stop();
    };

    int port = front->bind();
    if (port < 0) {
        std::fprintf(stderr, "gravanta-server: cannot listen on %s:%d\n", options->host.c_str(), options->port);
        stopStorage();
        return 1;
    }
    gv::logLine("gravanta-server listening on " + options->host + ":" + std::to_string(port) + ", " + where);
    std::printf("listening on %s:%d\n", options->host.c_str(), port);
    std::fflush(stdout);

    // Cluster store: every second, whether any instance left a rank change that never reached
    // Redis; then the ranks are rebuilt from PostgreSQL.
    std::mutex watchMutex;
    std::condition_variable watchWake;
    bool watchStop = false;
    std::thread repairWatch;
    if (redisRanks) {
        repairWatch = std::thread([&] {
            std::unique_lock lock(watchMutex);
            while (!watchWake.wait_for(lock, std::chrono::seconds(1), [&] { return watchStop; })) {
                lock.unlock();
                redisRanks->watchRepairs();
                lock.lock();
            }
        });
    }

    std::thread signalWaiter([&] {
        int received = 0;
        sigwait(&signals, &received);
        if (received == SIGUSR1) return;  // the server ended by itself
        gv::logLine(received == SIGTERM ? "SIGTERM: finishing requests" : "SIGINT: finishing requests");
        front->stop();
    });

    bool clean = front->run();
    // No answer reaches a client any more: the logins and registrations still waiting for a hash
    // slot end at once (storing nothing) instead of holding the exit for seconds of hashing.
    credentials.refuseNewHashes();
    pthread_kill(signalWaiter.native_handle(), SIGUSR1);
    signalWaiter.join();
    front.reset();  // the workers finish the requests they hold
    if (repairWatch.joinable()) {
        {
            std::lock_guard lock(watchMutex);
            watchStop = true;
        }
        watchWake.notify_all();
        repairWatch.join();
    }

    stopStorage();
    store.reset();
    gv::logLine("gravanta-server stopped");
    return clean ? 0 : 1;
}
