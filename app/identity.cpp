// app/identity.cpp: the fixed run that names a build, and the cache that spares a launch from
// running it again for a build it has already seen.
#include "app/identity.hpp"
#include "engine/assets.hpp"
#include "engine/kvfile.hpp"
#include "engine/world.hpp"
#include "gravanta_version.hpp"
#include "platform/headless/driver.hpp"
#include "platform/headless/headless.hpp"
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace gv::app {

namespace fs = std::filesystem;

namespace {

/// What the fixed run plays: the logo shot, a crate, three rows of zombies shot in combos, and
/// the waves after them. It touches what a replay's result rests on: the physics of flights,
/// contacts and falls, the random draws of spawns and particles, scoring and lives.
std::string identityScript() {
    std::ostringstream s;
    auto shoot = [&](int dx, int dy) {
        s << "pointer 320 890\npress\nframes 2\npointer " << 320 + dx << " " << 890 + dy << "\nframes 5\nrelease\n";
    };
    s << "frames 120\n";
    shoot(0, 150);
    s << "frames 60\ncreate objCassa 320 150\nframes 1\n";
    shoot(0, 180);
    s << "frames 90\n";
    for (int k = 0; k < 3; ++k) {
        s << "create objZombie2 320 600\ncreate objZombie3 330 450\ncreate objZombie2 310 300\nframes 1\n";
        shoot(-10 * k, 180);
        s << "frames 90\n";
    }
    shoot(40, 160);
    s << "frames 600\ndump\n";
    return s.str();
}

/// 64-bit FNV-1a.
std::uint64_t fnv1a(const std::string& text) {
    std::uint64_t h = 14695981039346656037ull;
    for (unsigned char c : text) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h;
}

/// What the cached identity was worked out for: this version, this program file and these
/// assets, as they lie on disk. Empty when the program file cannot be looked at.
std::string programStamp(const std::string& exe) {
    struct stat st{};
    if (::stat(exe.c_str(), &st) != 0) return "";
    std::ostringstream s;
    s << kVersion << ' ' << st.st_size << ' ' << st.st_mtim.tv_sec << '.' << st.st_mtim.tv_nsec << ' ' << st.st_ino;
    struct stat as{};
    const std::string assets = defaultAssetDir();
    if (::stat(assets.c_str(), &as) == 0) s << ' ' << assets << ' ' << as.st_mtim.tv_sec << '.' << as.st_mtim.tv_nsec;
    return s.str();
}

std::string cachePath() {
    const char* xdg = std::getenv("XDG_CACHE_HOME");
    if (xdg && *xdg) return std::string(xdg) + "/gravanta/build-identity";
    const char* home = std::getenv("HOME");
    if (!home || !*home) return "";
    return std::string(home) + "/.cache/gravanta/build-identity";
}

bool isIdentity(const std::string& s) {
    return s.size() == 16 && s.find_first_not_of("0123456789abcdef") == std::string::npos;
}

/// Runs `exe --build-identity` and reads the line it writes. Empty on any failure.
std::string spawnIdentity(const std::string& exe) {
#ifdef __EMSCRIPTEN__
    // the browser runs no second program
    (void)exe;
    return "";
#else
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return "";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    const char* argv[] = {exe.c_str(), "--build-identity", nullptr};
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, exe.c_str(), &actions, nullptr, const_cast<char* const*>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    std::string out;
    if (rc == 0) {
        char buf[64];
        for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0 && out.size() < 256;) out.append(buf, static_cast<size_t>(n));
    }
    ::close(fds[0]);
    int status = 0;
    if (rc != 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return "";
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return isIdentity(out) ? out : "";
#endif
}

}  // namespace

namespace {
std::string& programPath() {
    static std::string path;
    return path;
}
}  // namespace

void setProgramPath(const std::string& path) { programPath() = path; }

int runIdentity(const Options&) {
    char tmpl[] = "/tmp/gravanta-identity-XXXXXX";
    if (!::mkdtemp(tmpl)) {
        std::cerr << "gravanta: cannot make a temporary directory for the identity run\n";
        return 1;
    }
    const fs::path dir = tmpl;
    const fs::path script = dir / "identity.script";
    std::ofstream(script) << identityScript();
    int status = 0;
    std::ostringstream out;
    {
        // The run's printed state goes to the hash, not to the terminal.
        std::streambuf* const was = std::cout.rdbuf(out.rdbuf());
        HeadlessPlatform platform;
        platform.disk.setDir(dir.string());
        platform.displayW = 1080;
        platform.displayH = 1920;
        platform.today = Date{2014, 5, 23};
        platform.network = false;
        World world(platform, gameDef());
        world.random().seed(1);
        world.setFps(60);
        world.start("roomArcade");
        DriverOptions driver;
        driver.script = script.string();
        status = runDriver(driver, platform, world);
        std::cout.rdbuf(was);
    }
    std::error_code ec;
    fs::remove_all(dir, ec);
    const std::string text = out.str();
    if (status != 0 || text.empty()) {
        std::cerr << "gravanta: the identity run did not run to its end\n";
        return 1;
    }
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(fnv1a(text)));
    std::cout << hex << std::endl;
    return 0;
}

std::string buildIdentity() {
    std::error_code ec;
    const std::string exe = programPath();
    if (exe.empty()) return "";
    const std::string stamp = programStamp(exe);
    const std::string cache = cachePath();
    if (!stamp.empty() && !cache.empty()) {
        std::ifstream in(cache);
        std::string line, id;
        if (std::getline(in, line) && std::getline(in, id) && line == stamp && isIdentity(id)) return id;
    }
    const std::string id = spawnIdentity(exe);
    if (!id.empty() && !stamp.empty() && !cache.empty()) {
        fs::create_directories(fs::path(cache).parent_path(), ec);
        const std::string tmp = cache + ".tmp" + std::to_string(::getpid());
        {
            std::ofstream out(tmp, std::ios::trunc);
            out << stamp << '\n' << id << '\n';
        }
        fs::rename(tmp, cache, ec);
        if (ec) fs::remove(tmp, ec);
    }
    return id;
}

}  // namespace gv::app
