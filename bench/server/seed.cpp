// gravanta-server-seed: fills a fresh server database with N guest players for the benchmark.
// Handles the command line only: --db PATH --players N. Names are guest%06da0g0m0s0.
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "stores/embedded/store.hpp"

namespace {
constexpr long kMaxPlayers = 1000000;  // the name scheme holds six digits
constexpr std::int64_t kScoreSpread = 1000003;
constexpr std::int64_t kScoreStep = 7919;
}  // namespace

int main(int argc, char** argv) {
    std::string db;
    long players = -1;
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string flag = argv[i];
        if (flag == "--db") db = argv[i + 1];
        if (flag == "--players") players = std::strtol(argv[i + 1], nullptr, 10);
    }
    if (db.empty() || players < 0 || players > kMaxPlayers) {
        std::fprintf(stderr, "usage: gravanta-server-seed --db PATH --players N (N <= %ld)\n", kMaxPlayers);
        return 2;
    }
    std::string error;
    auto store = gv::Store::open(db, error);
    if (!store) {
        std::fprintf(stderr, "gravanta-server-seed: %s\n", error.c_str());
        return 1;
    }
    if (!store->begin()) return 1;
    std::int64_t now = static_cast<std::int64_t>(std::time(nullptr));
    char name[64];
    for (long i = 0; i < players; ++i) {
        std::snprintf(name, sizeof name, "guest%06lda0g0m0s0", i);
        store->putScore(name, (i * kScoreStep) % kScoreSpread, store->takeSeq(), 6, now);
        if (store->failed()) {
            std::fprintf(stderr, "gravanta-server-seed: %s\n", store->lastError().c_str());
            return 1;
        }
    }
    if (!store->commit()) return 1;
    std::printf("seeded %ld players into %s\n", players, db.c_str());
    return 0;
}
