// server/verify/verifier.cpp: the builds found by how they play, and each check: the replay
// written to a folder of its own, the game of its build run confined on it, its verdict line read.
#include "verify/verifier.hpp"
#include "core/validation.hpp"
#include "verify/sandbox.hpp"
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace gv::verify {

namespace fs = std::filesystem;

// Defined here and not in the header, so verifier.hpp needs no sandbox.hpp. The Confinement is
// made once and then shared, read-only, by all checks.
struct Verifier::Sandbox {
    Confinement confinement;
};

namespace {

constexpr char kMagic[] = "GVREPLAY";
/// The game's own folders of data beside its program, in an install and in a build tree.
const char* const kAssetFolders[] = {"../share/games/gravanta", "assets"};
/// Where the shared libraries a program needs are, which it must read and map to start at all.
const char* const kLibraries[] = {"/lib", "/lib64", "/usr/lib", "/usr/lib64", "/etc/ld.so.cache"};
/// The fonts the game's texts are measured with.
const char* const kFonts[] = {"/usr/share/fonts", "/usr/local/share/fonts", "/usr/share/games/gravanta"};

/// A LEB128 varint at `at` within `end`.
bool varint(const std::string& s, size_t& at, size_t end, std::uint64_t& out) {
    out = 0;
    // Seven bits a byte, lowest first, the top bit meaning more follow: AC 02 gives 44 + (2 << 7)
    // = 300. At most ten bytes are read; a number cut off by `end` fails, with `at` already moved.
    for (int shift = 0; shift < 64; shift += 7) {
        if (at >= end) return false;
        const auto b = static_cast<unsigned char>(s[at++]);
        out |= static_cast<std::uint64_t>(b & 0x7f) << shift;
        if (!(b & 0x80)) return true;
    }
    return false;
}

// A length as a varint, then that many bytes. On success `at` stands just past them, ready for the
// next field.
bool text(const std::string& s, size_t& at, size_t end, std::string& out) {
    std::uint64_t n = 0;
    // Compared with what is left instead of adding `n` to `at`, since a huge `n` could wrap the
    // sum and pass.
    if (!varint(s, at, end, n) || n > end - at) return false;
    out.assign(s, at, static_cast<size_t>(n));
    at += static_cast<size_t>(n);
    return true;
}

// Exactly 16 lowercase hex digits; empty output or an error message from a program fails here.
bool isIdentity(const std::string& s) {
    return s.size() == 16 && s.find_first_not_of("0123456789abcdef") == std::string::npos;
}

std::string trimmed(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ')) s.pop_back();
    return s;
}

/// The last line of a run's output.
std::string lastLine(const std::string& out) {
    // Trimmed first, or the closing newline would make the last line empty: "a\nb\n" gives "b".
    // Empty output gives "".
    const std::string t = trimmed(out);
    const size_t nl = t.rfind('\n');
    return nl == std::string::npos ? t : t.substr(nl + 1);
}

// Through a stream, which drops padding zeros: 60.0 becomes "60", 59.94 stays "59.94".
std::string number(double v) {
    std::ostringstream s;
    s << v;
    return s.str();
}

// For runs that are judged and refused. The score 0 and empty digest mean nothing was taken from
// the run.
Verdict rejected(std::string reason) { return Verdict{Outcome::Rejected, std::move(reason), 0, ""}; }
// For checks that could not be made, which says nothing against the player.
Verdict unverifiable(std::string reason) { return Verdict{Outcome::Unverifiable, std::move(reason), 0, ""}; }

/// Job folders are named for the process that made them: gravanta-verify-PID-XXXXXX.
constexpr const char* kJobPrefix = "gravanta-verify-";

std::string workBase(const std::string& workDir) {
    if (!workDir.empty()) return workDir;
    const char* tmp = std::getenv("TMPDIR");
    // A TMPDIR that is set but empty counts as unset.
    return tmp && *tmp ? tmp : "/tmp";
}

/// Removes the job folders under `base` of processes that are gone (a server killed in the middle
/// of a check leaves its replay behind); those of live ones, another instance's too, stay.
void removeLeftFolders(const std::string& base) {
    std::error_code ec;
    // With `ec`, a base folder that cannot be opened gives an empty loop and not an exception.
    for (const auto& e : fs::directory_iterator(base, ec)) {
        const std::string name = e.path().filename().string();
        // is_directory follows links, so links are ruled out separately.
        if (name.rfind(kJobPrefix, 0) != 0 || !e.is_directory(ec) || e.is_symlink(ec)) continue;
        // strtol stops at the dash after the PID: "gravanta-verify-4711-aB3dEf" gives 4711. A name
        // with no number there gives 0.
        const long pid = std::strtol(name.c_str() + std::strlen(kJobPrefix), nullptr, 10);
        // Signal 0 only asks whether the process exists. ESRCH alone means it is gone; EPERM means
        // it lives under another user, so its folder stays. The test for pid <= 0 comes first
        // because kill takes such values as process groups.
        if (pid <= 0 || (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH)) fs::remove_all(e.path(), ec);
    }
}

/// A folder of its own under `base` for one check, removed with everything in it when done.
struct JobFolder {
    std::string path;
    explicit JobFolder(const std::string& base) {
        // mkdtemp overwrites the six X's in place and makes the folder for this user only. The PID
        // in the name is what removeLeftFolders reads back later. On failure `path` stays empty,
        // which callers must test.
        std::string tmpl = (fs::path(base) / (kJobPrefix + std::to_string(::getpid()) + "-XXXXXX")).string();
        if (::mkdtemp(tmpl.data())) path = tmpl;
    }
    ~JobFolder() {
        std::error_code ec;
        if (!path.empty()) fs::remove_all(path, ec);
    }
};

bool writeFile(const std::string& path, const std::string& bytes) {
    // O_EXCL and O_NOFOLLOW make it fail if anything, even a link, already has this name.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    size_t at = 0;
    // write may take only part of the bytes or be interrupted by a signal, so it goes on from `at`
    // until all are out.
    while (at < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + at, bytes.size() - at);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        at += static_cast<size_t>(n);
    }
    // close comes first in the test, so the descriptor is released even after a short write; its
    // result counts because some file systems report a failed write only there.
    return ::close(fd) == 0 && at == bytes.size();
}

}  // namespace

// Walks the header field by field, each step bounded by the one before. True with an empty
// `identity` is a valid result, for formats 1 and 2; check then finds no build for it.
bool headerIdentity(const std::string& replay, std::string& identity) {
    identity.clear();
    // Eight bytes of magic and one of version must be there before replay[8] is read.
    if (replay.size() < 9 || replay.compare(0, 8, kMagic) != 0) return false;
    const int version = static_cast<unsigned char>(replay[8]);
    size_t at = 9;
    std::uint64_t length = 0;
    if (version < 1 || !varint(replay, at, replay.size(), length) || length > replay.size() - at) return false;
    // The texts are bounded by the header's own end, not the file's, so none can run on into the
    // data after it.
    const size_t end = at + static_cast<size_t>(length);
    // seed (8 bytes), R (8 bytes), then the texts: room, backend, program, identity (format 3 on)
    if (end - at < 16) return false;
    at += 16;
    std::string room, backend, program;
    if (!text(replay, at, end, room) || !text(replay, at, end, backend) || !text(replay, at, end, program)) return false;
    if (version >= 3 && at < end && !text(replay, at, end, identity)) return false;
    return true;
}

std::string shippedGame() {
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return "";
    // For /opt/g/bin/server this tries /opt/g/bin/gravanta, then /opt/g/gravanta. access with X_OK
    // also passes for folders, hence the test for a regular file.
    for (const fs::path& p : {self.parent_path() / "gravanta", self.parent_path().parent_path() / "gravanta"})
        if (::access(p.c_str(), X_OK) == 0 && fs::is_regular_file(p, ec)) return p.lexically_normal().string();
    return "";
}

// Blocks while each program is run in turn. A program that fails is logged and left out, never
// fatal. `builds_` is filled only here, which lets check read it from many threads without a lock.
Verifier::Verifier(Settings settings, std::function<void(const std::string&)> log)
    : settings_(std::move(settings)), sandbox_(std::make_unique<Sandbox>()), log_(std::move(log)) {
    auto say = [&](const std::string& line) {
        if (log_) log_(line);
    };
    const Confinement& c = sandbox_->confinement;
    if (!c.seccompReady())
        say("verify: " + c.problem() + ": no replay will be played (every check is unverifiable)");
    if (c.landlockAbi() == 0)
        say("verify: this kernel has no Landlock: a verifying game is kept from the network and from writing "
            "(seccomp, rlimits) but can read what this service's user can");
    removeLeftFolders(workBase(settings_.workDir));
    // The shipped game goes first, so when two programs have the same identity it is the one kept.
    std::vector<std::string> programs;
    if (settings_.shipped) {
        const std::string own = shippedGame();
        if (own.empty()) say("verify: no game next to the server (gravanta): it plays no replay itself");
        else programs.push_back(own);
    }
    for (const std::string& g : settings_.games) programs.push_back(g);
    for (const std::string& program : programs) {
        std::error_code ec;
        const std::string path = fs::absolute(program, ec).lexically_normal().string();
        Limits limits;
        limits.cpuSeconds = 30;
        limits.wallSeconds = 60;
        limits.memoryBytes = settings_.memoryBytes;
        // 1 MiB; checks leave this at 0.
        limits.fileBytes = 1u << 20;  // its script
        std::vector<std::string> env = {"HOME=/nonexistent"};
        if (!settings_.assets.empty()) env.push_back("GRAVANTA_ASSETS=" + settings_.assets);
        // The identity run writes its script to a temporary folder, so it runs unconfined: it is the
        // operator's own program on a fixed script, not a replay from outside.
        const RunEnd end = runConfined({path, "--build-identity"}, env, limits, nullptr, -1);
        const std::string id = trimmed(end.out);
        // The status macros mean something only once the run has started, and WEXITSTATUS only
        // after WIFEXITED, so the order matters. The whole trimmed output must be the identity; an
        // extra line refuses the program.
        if (!end.started || !WIFEXITED(end.status) || WEXITSTATUS(end.status) != 0 || !isIdentity(id)) {
            say("verify: " + program + " gives no build identity: not used");
            continue;
        }
        // Identities stay unique in `builds_`, so a replay matches one build at most.
        bool known = false;
        for (const Build& b : builds_) known = known || b.identity == id;
        if (known) {
            say("verify: " + program + " plays as build " + id + ", which another game here plays already");
            continue;
        }
        builds_.push_back(Build{path, id});
        say("verify: build " + id + " is played by " + path);
    }
}

Verifier::~Verifier() = default;

// Goes from cheap to costly: size, header and build are settled before a folder is made or a
// process started. Each call has its own folder and ruleset and otherwise only reads members.
Verdict Verifier::check(const Job& job) const {
    if (job.replay.size() > settings_.maxReplayBytes)
        return rejected("limit: the replay is " + std::to_string(job.replay.size()) + " bytes, over the " +
                        std::to_string(settings_.maxReplayBytes) + " taken");
    std::string identity;
    if (!headerIdentity(job.replay, identity)) return rejected("damaged: it is not a replay file");
    // Points into `builds_`, which no longer changes after construction. An empty identity matches
    // none, since isIdentity kept such builds out.
    const Build* build = nullptr;
    for (const Build& b : builds_)
        if (b.identity == identity) build = &b;
    if (!build)
        return unverifiable(identity.empty() ? "build: the replay names no build"
                                             : "build: no verifier here plays build " + identity);
    const Confinement& c = sandbox_->confinement;
    // Without the filter nothing is played; there is no fallback to an unconfined run.
    if (!c.seccompReady()) return unverifiable("sandbox: " + c.problem());

    const std::string base = workBase(settings_.workDir);
    // Lives until the function returns, so every return below removes the replay too, after
    // runConfined has waited for the game.
    JobFolder folder(base);
    if (folder.path.empty()) return unverifiable("sandbox: no folder for the replay in " + base);
    const std::string file = folder.path + "/run.gvr";
    if (!writeFile(file, job.replay)) return unverifiable("sandbox: the replay cannot be written in " + base);

    std::string why;
    // Stays -1 on a kernel without Landlock, which enter takes as no ruleset. Where Landlock
    // exists, failing to make the ruleset ends the check instead.
    int rules = -1;
    if (c.landlockAbi() > 0) {
        const fs::path dir = fs::path(build->program).parent_path();
        std::vector<std::string> exec(std::begin(kLibraries), std::end(kLibraries));
        // The program file alone, not its folder, so its neighbours cannot be run.
        exec.push_back(build->program);
        std::vector<std::string> read(std::begin(kFonts), std::end(kFonts));
        // For /usr/bin/gravanta these become /usr/share/games/gravanta and /usr/bin/assets.
        for (const char* a : kAssetFolders) read.push_back((dir / a).lexically_normal().string());
        if (!settings_.assets.empty()) read.push_back(settings_.assets);
        // This job's folder and not `base`, which keeps the replays of other checks out of reach.
        read.push_back(folder.path);
        rules = c.ruleset(exec, read, why);
        if (rules < 0) return unverifiable("sandbox: " + why);
    }
    std::vector<std::string> argv = {build->program, "--verify", file, "--fps", number(settings_.fps),
                                     "--known-identity", build->identity};
    if (settings_.maxFrames > 0) {
        argv.push_back("--verify-frames");
        argv.push_back(std::to_string(settings_.maxFrames));
    }
    std::vector<std::string> env = {"HOME=" + folder.path, "TMPDIR=" + folder.path};
    if (!settings_.assets.empty()) env.push_back("GRAVANTA_ASSETS=" + settings_.assets);
    // `fileBytes` keeps its default of 0: the game writes no file during a check.
    Limits limits;
    limits.cpuSeconds = settings_.cpuSeconds;
    limits.wallSeconds = settings_.wallSeconds;
    limits.memoryBytes = settings_.memoryBytes;
    const RunEnd end = runConfined(argv, env, limits, &c, rules);
    // The parent's copy is closed before any of the returns below, so no path leaks it.
    if (rules >= 0) ::close(rules);

    if (!end.started) return unverifiable("sandbox: the game cannot be started: " + end.why);
    if (!end.confined) return unverifiable("sandbox: the game could not be confined");
    // Tested before the signals: a run killed at the wall clock also ends on a signal and would
    // otherwise be reported as out of CPU time.
    if (end.timedOut) return rejected("limit: it played past the wall clock of " + std::to_string(limits.wallSeconds) + " s");
    if (WIFSIGNALED(end.status)) {
        const int sig = WTERMSIG(end.status);
        if (sig == SIGXCPU || sig == SIGKILL)
            return rejected("limit: it played past the CPU time of " + std::to_string(limits.cpuSeconds) + " s");
        return rejected("limit: the game ended on signal " + std::to_string(sig) + " (" + strsignal(sig) +
                        "; its memory is held to " + std::to_string(limits.memoryBytes >> 20) + " MiB)");
    }
    // Only the last line counts, so the game may print other things before it. The `false` makes
    // bad JSON a discarded value instead of an exception.
    const auto j = nlohmann::json::parse(lastLine(end.out), nullptr, false);
    if (j.is_discarded() || !j.is_object() || !j.contains("verify") || !j["verify"].is_boolean())
        return rejected("damaged: the game gave no verdict (status " +
                        std::to_string(WIFEXITED(end.status) ? WEXITSTATUS(end.status) : -1) + ")");
    if (!j["verify"].get<bool>()) {
        const std::string word = j.value("reason", std::string("damaged"));
        const std::string text = j.value("why", std::string());
        Verdict v = rejected(word + ": " + text);
        // The game itself says the replay is of another build, so the player is not blamed.
        if (word == "build") v.outcome = Outcome::Unverifiable;
        return v;
    }
    Verdict v;
    const auto& score = j["score"];
    const auto& user = j["user"];
    const auto& inputs = j["inputs"];
    // what comes out of the sandbox is taken only in these shapes: a number, a name, 64 hex digits
    if (!score.is_number() || !user.is_string() || !inputs.is_string() || inputs.get<std::string>().size() != 64 ||
        inputs.get<std::string>().find_first_not_of("0123456789abcdef") != std::string::npos)
        return rejected("damaged: the game's verdict is not whole");
    const double reached = score.get<double>();
    // Converting a double outside int64's range is undefined, so the bounds stay just inside its
    // limit of about 9.22e18; 1e19 gives 0.
    v.score = reached >= -9e18 && reached <= 9e18 ? static_cast<std::int64_t>(reached) : 0;
    // Score and digest are set before the comparisons, so a refused run still carries them.
    v.inputsDigest = inputs.get<std::string>();
    const std::string name = user.get<std::string>();
    // Compares the unrounded value, not `v.score`: a run reaching 1200.5 is stored as 1200 but
    // does not match a claim of 1200.
    if (static_cast<double>(job.claimed) != reached) {
        v.outcome = Outcome::Rejected;
        v.reason = "score: the run reached " + number(reached) + ", not the " + std::to_string(job.claimed) + " claimed";
    } else if (asciiLower(name) != asciiLower(job.username)) {
        v.outcome = Outcome::Rejected;
        // Names are compared without regard to ASCII case. The name from the sandbox is cut to 64
        // bytes to bound the reason's length.
        v.reason = "name: the run was played as " + name.substr(0, 64) + ", not " + job.username;
    } else {
        v.outcome = Outcome::Verified;
    }
    return v;
}

}  // namespace gv::verify
