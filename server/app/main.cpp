// gravanta-server: the account and leaderboard service of the game, over HTTP on SQLite or on
// PostgreSQL and Redis. Reads the command line, opens the storage, serves until SIGTERM or
// SIGINT (a graceful stop, exit 0).
#include <sodium.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include "app/http_front.hpp"
#include "app/options.hpp"
#include "app/start.hpp"
#include "app/stop_signals.hpp"
#include "app/verifiers.hpp"
#include "app/storage.hpp"
#include "core/fault_log.hpp"
#include "core/request_log.hpp"
#include "page/board_page.hpp"
#include "page/web_root.hpp"
#include "service/credentials.hpp"
#include "service/service.hpp"
#include "service/verify_pool.hpp"
#include "stores/embedded/rate_limiter.hpp"

namespace {

constexpr auto kLogFlushInterval = std::chrono::milliseconds(100);

int fail(const std::string& why) {
    std::fprintf(stderr, "gravanta-server: %s\n", why.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    std::string error;
    auto options = gv::parseOptions(argc, argv, error);
    if (!options) {
        std::fprintf(stderr, "gravanta-server: %s\n%s", error.c_str(), gv::usageText());
        return 2;
    }
    umask(077);  // the database holds password hashes: owner only
    if (sodium_init() < 0) return fail("libsodium failed to start");
    if (auto status = gv::answerAtOnce(*options)) return *status;

    gv::StopSignals signals;  // before any other thread, so that only its own takes SIGTERM
    gv::LogFlusher logFlusher(kLogFlushInterval);
    if (!gv::makeStateFolders(*options, error)) return fail(error);
    auto hasher = gv::openAddressHasher(options->addressKeyPath, error);
    if (!hasher) return fail(error);
    gv::raiseDescriptorLimit();

    gv::FaultLog faults;
    auto storage = gv::openStorage(*options, hasher, &faults, error);
    if (!storage) return fail(error);
    gv::Credentials credentials(options->parallelHashes);
    gv::GuestPolicy guests{&storage->guestReports(), &storage->newGuests(), hasher,
                           options->guestRebindSeconds, options->scoreCeiling,
                           &storage->newGuestsShared(), &storage->accountReports()};
    // Wrong passwords per account are counted in each instance's memory: on the cluster an
    // attacker spread over N instances gets N allowances, still far below guessing speed.
    gv::AccountGuard loginGuard(options->loginFailuresBurst, options->loginFailuresPerHour);
    // The verifiers start before the service, so that an upload can wake one.
    std::unique_ptr<gv::VerifyPool> verifiers = gv::startVerifiers(*options, *storage, &faults);
    gv::ReplayPolicy replays{&storage->verified(), options->rankedVerified, [&verifiers] {
                                 if (verifiers) verifiers->wake();
                             }};
    gv::Service service(storage->writer(), storage->ranks(), credentials, storage->auth(), guests, {}, &faults,
                        &loginGuard, replays);
    std::unique_ptr<gv::WebRoot> play;  // the browser build at /play/, when asked for
    if (!options->webRoot.empty()) {
        play = std::make_unique<gv::WebRoot>(options->webRoot);
        if (!play->ok()) return fail("--web-root: " + play->error());
        gv::logLine("serving the browser build at /play/: " + std::to_string(play->files()) + " files from " +
                    options->webRoot + ", " + std::to_string(play->compressedBytes() / 1024) + " KiB compressed");
    }
    gv::BoardPages pages(options->rankedVerified ? storage->verified() : storage->ranks(), &storage->page(), &faults,
                         play != nullptr, gv::PageReplays{&storage->verified(), &storage->writer()});
    auto front = std::make_unique<gv::HttpFront>(service, *options, &pages, play.get());

    const int port = front->bind();
    if (port < 0) return fail("cannot listen on " + options->host + ":" + std::to_string(options->port));
    gv::logLine("gravanta-server listening on " + options->host + ":" + std::to_string(port) + ", " + storage->where());
    std::printf("listening on %s:%d\n", options->host.c_str(), port);
    std::fflush(stdout);
    storage->start();
    signals.onStop([&] { front->stop(); });

    const bool clean = front->run();
    // No answer reaches a client any more: the logins and registrations still waiting for a hash
    // slot end at once (storing nothing) instead of holding the exit for seconds of hashing.
    credentials.refuseNewHashes();
    signals.release();
    front.reset();  // the workers finish the requests they hold
    verifiers.reset();  // the replays being played get their outcome written
    storage->stop();
    gv::logLine("gravanta-server stopped");
    return clean ? 0 : 1;
}
