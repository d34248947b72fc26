// bench/verify/verify_bench.cpp: how fast the service verifies a best. A three-minute launch of
// the game at R 60 (the splash, then runs of shots one after another) is recorded
// headless from a script of input alone, then checked the whole way the service checks it
// (gv::verify::Verifier: a confined process of the game's own build): on one core, its speed in
// multiples of real time (the run's own three minutes are the reference); on two cores, with
// two checks at a time, the verifications a second. Prints the figures; asserts nothing.
//
//     gv-verify-bench [--checks N]     (N each way, 10 by default)
#include "verify/verifier.hpp"
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sched.h>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr double kFps = 60;

/// Shots fanned across the field, and after every eighth the gamepad's A, which at a game over
/// retries: runs one after another (seven of them) for the whole three minutes.
std::string threeMinutes() {
    std::ostringstream s;
    auto shot = [&](int dx, int dy, int after) {
        s << "pointer 320 890\npress\nframes 2\npointer " << 320 + dx << " " << 890 + dy << "\nframes 5\nrelease\nframes "
          << after << "\n";
    };
    const long total = static_cast<long>(180 * kFps);
    long frames = 330 + 7 + 200;
    s << "frames 330\n";
    shot(0, 150, 200);  // the logo: the first run starts
    for (int i = 1; frames < total - 120; ++i, frames += 57) {
        shot(((i * 37) % 9 - 4) * 25, 100 + ((i * 13) % 5) * 25, 50);
        if (i % 8 == 0) {
            s << "button a\nframes 30\n";
            frames += 30;
        }
    }
    s << "frames " << total - frames << "\n";
    return s.str();
}

void pin(int cores) {
    cpu_set_t set;
    CPU_ZERO(&set);
    for (int c = 0; c < cores; ++c) CPU_SET(c, &set);
    if (sched_setaffinity(0, sizeof set, &set) != 0) std::perror("sched_setaffinity");
}

double childCpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_CHILDREN, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
    int checks = 10;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::string(argv[i]) == "--checks") checks = std::max(1, std::atoi(argv[i + 1]));
    char tmpl[] = "/tmp/gv-verify-bench-XXXXXX";
    const fs::path dir = ::mkdtemp(tmpl);
    std::ofstream(dir / "run.script") << threeMinutes();
    const std::string record = std::string("'") + GRAVANTA_GAME_BINARY + "' --headless --script '" + (dir / "run.script").string() +
                               "' --record '" + (dir / "run.gvr").string() + "' >/dev/null 2>&1";
    if (std::system(record.c_str()) != 0) {
        std::cerr << "the game did not record the run\n";
        return 1;
    }
    std::ifstream in(dir / "run.gvr", std::ios::binary);
    const std::string replay((std::istreambuf_iterator<char>(in)), {});

    gv::verify::Settings settings;
    settings.shipped = false;
    settings.games = {GRAVANTA_GAME_BINARY};
    settings.workDir = dir.string();
    const gv::verify::Verifier verifier(settings, [](const std::string& line) { std::cerr << line << "\n"; });
    // what the run reached, from a first check (a claim of 0 is rejected with the score), and the
    // name it holds, from the game's own line: the job the figures' checks verify
    const gv::verify::Verdict first = verifier.check({replay, "", 0});
    std::string name;
    long frames = 0;
    {
        const std::string dump = (dir / "dump.txt").string();
        std::system((std::string("'") + GRAVANTA_GAME_BINARY + "' --verify '" + (dir / "run.gvr").string() + "' > '" + dump + "' 2>/dev/null").c_str());
        std::ifstream d(dump);
        std::string line;
        std::getline(d, line);
        const size_t at = line.find("\"user\":\"");
        if (at != std::string::npos) name = line.substr(at + 8, line.find('"', at + 8) - at - 8);
        if (const size_t f = line.find("\"frames\":"); f != std::string::npos) frames = std::atol(line.c_str() + f + 9);
    }
    const gv::verify::Job job{replay, name, first.score};
    const gv::verify::Verdict probe = verifier.check(job);
    if (probe.outcome != gv::verify::Outcome::Verified) {
        std::cerr << "the recorded run is not verified: " << probe.reason << "\n";
        return 1;
    }
    const double seconds = static_cast<double>(frames) / kFps;
    std::printf("run: %ld frames, %.0f s of play at R %.0f (%zu bytes of replay), best %lld\n", frames, seconds, kFps,
                replay.size(), static_cast<long long>(probe.score));

    pin(1);
    const double cpu0 = childCpuSeconds();
    Clock::time_point t0 = Clock::now();
    for (int i = 0; i < checks; ++i)
        if (verifier.check(job).outcome != gv::verify::Outcome::Verified) return 1;
    const double one = std::chrono::duration<double>(Clock::now() - t0).count() / checks;
    const double cpu = (childCpuSeconds() - cpu0) / checks;
    std::printf("one core: %.3f s a check (%.3f s of CPU in the game), %.0f x real time\n", one, cpu, seconds / one);

    // the part of a check that does not grow with the run: the process, its confinement, the assets
    std::ofstream(dir / "short.script") << "frames 60\n";
    const std::string shortRecord = std::string("'") + GRAVANTA_GAME_BINARY + "' --headless --script '" +
                                    (dir / "short.script").string() + "' --record '" + (dir / "short.gvr").string() +
                                    "' >/dev/null 2>&1";
    if (std::system(shortRecord.c_str()) == 0) {
        std::ifstream sin(dir / "short.gvr", std::ios::binary);
        const gv::verify::Job shortJob{std::string((std::istreambuf_iterator<char>(sin)), {}), name, 0};
        t0 = Clock::now();
        for (int i = 0; i < checks; ++i) verifier.check(shortJob);
        const double fixed = std::chrono::duration<double>(Clock::now() - t0).count() / checks;
        std::printf("of which start-up (a check of one second of play): %.3f s; the play alone: %.0f x real time\n", fixed,
                    seconds / std::max(one - fixed, 1e-6));
    }

    pin(2);
    t0 = Clock::now();
    std::vector<std::thread> pool;
    for (int w = 0; w < 2; ++w)
        pool.emplace_back([&] {
            for (int i = 0; i < checks; ++i) verifier.check(job);
        });
    for (auto& t : pool) t.join();
    const double two = std::chrono::duration<double>(Clock::now() - t0).count();
    std::printf("two cores, two checks at a time: %.2f verifications a second (%.0f x real time each)\n", 2 * checks / two,
                seconds * 2 * checks / two / 2);
    std::error_code ec;
    fs::remove_all(dir, ec);
    return 0;
}
