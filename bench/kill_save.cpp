// bench/kill_save.cpp: a save killed at any moment leaves the old file or the new one, never
// an unreadable one. A child saves a protected file in a loop, telling the parent each save it
// finished; the parent kills it with SIGKILL after a random wait, then reads the file: it must
// open and hold the last save the child reported or the one after it, whole.
//   kill_save [KILLS] [DIR]     (1000 kills in a new directory under /var/tmp by default)
#include "engine/kvfile.hpp"
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using gv::KVMap;

/// The content of save number n: its number, and a text that depends on it throughout.
KVMap saveNumber(long n) {
    std::string pad;
    for (int i = 0; i < 200 + n % 300; ++i) pad += static_cast<char>('a' + (n + i) % 26);
    return KVMap{{"n", static_cast<double>(n)}, {"pad", pad}, {"hiscore", static_cast<double>(n * 7)}};
}

[[noreturn]] void saveForever(gv::KvDisk& disk, long from, int report) {
    for (long n = from;; ++n) {
        if (!disk.save("k.dat", saveNumber(n))) _exit(3);
        if (write(report, &n, sizeof n) != sizeof n) _exit(4);
    }
}


}  // namespace

int main(int argc, char** argv) {
    const long kills = argc > 1 ? std::atol(argv[1]) : 1000;
    std::string dir;
    if (argc > 2) {
        dir = argv[2];
        std::filesystem::create_directories(dir);
    } else {
        char tmpl[] = "/var/tmp/gravanta-kill-XXXXXX";
        if (!mkdtemp(tmpl)) return 1;
        dir = tmpl;
    }
    gv::KvDisk disk(dir);  // the files saved and killed; a forked child saves through its copy
    disk.log = [](const std::string&) {};
    if (!disk.save("k.dat", saveNumber(0))) return 1;
    std::mt19937 rnd(12345);
    std::uniform_int_distribution<int> waitUs(0, 4000);
    long next = 1, unreadable = 0, wrong = 0, old = 0, fresh = 0, finished = 0;
    const auto t0 = std::chrono::steady_clock::now();
    for (long k = 0; k < kills; ++k) {
        int fds[2];
        if (pipe(fds) != 0) return 1;
        pid_t child = fork();
        if (child < 0) return 1;
        if (child == 0) {
            close(fds[0]);
            saveForever(disk, next, fds[1]);
        }
        close(fds[1]);
        std::this_thread::sleep_for(std::chrono::microseconds(waitUs(rnd)));
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        long last = next - 1, n = 0;
        while (read(fds[0], &n, sizeof n) == sizeof n) last = n, ++finished;
        close(fds[0]);
        auto map = disk.load("k.dat");
        if (!map) {
            ++unreadable;
            std::fprintf(stderr, "kill %ld: the file cannot be read\n", k);
            disk.save("k.dat", saveNumber(last));
            next = last + 1;
            continue;
        }
        const long got = static_cast<long>(gv::asNumber(map->at("n")));
        if (*map == saveNumber(last)) ++old;
        else if (*map == saveNumber(last + 1)) ++fresh;
        else {
            ++wrong;
            std::fprintf(stderr, "kill %ld: save %ld found, %ld or %ld expected, or not whole\n", k, got, last, last + 1);
        }
        next = got + 1;
    }
    const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::printf("kill-save: %ld kills in %.1f s, %ld saves finished; after each kill the file held the last "
                "finished save %ld times, the one in flight %ld times; %ld unreadable, %ld neither\n",
                kills, secs, finished, old, fresh, unreadable, wrong);
    std::filesystem::remove_all(dir);
    return unreadable == 0 && wrong == 0 ? 0 : 1;
}
