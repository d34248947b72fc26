// server/tests/verify_test.cpp: a best checked by playing its replay on the game's own build,
// confined. The replays are made here by the real game: headless runs of a script of input
// alone, recorded with --record, and hostile files built from them.
#include "verify/sandbox.hpp"
#include "verify/verifier.hpp"
#include <gtest/gtest.h>
#include <cerrno>
#include <csignal>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <sstream>
#include <sys/socket.h>
#include <thread>
#include <vector>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace gv::verify;

namespace {

// This program run again as a confined child: GV_VERIFY_PROBE says what it tries, and it writes
// what happened and exits before any test runs.
const bool kProbed = [] {
    // In a normal run the variable is unset and the tests go on. In a probe child this initializer
    // runs before main, so gtest never starts there and the child's output holds the probe's one
    // line alone.
    const char* probe = std::getenv("GV_VERIFY_PROBE");
    if (!probe) return false;
    const std::string p = probe;
    std::string out;
    if (p == "socket") {
        // One network family and one local family, each reported by its own word. The sandbox test
        // compares the whole line, so a filter that stopped just one of the two would show.
        const int inet = ::socket(AF_INET, SOCK_STREAM, 0), local = ::socket(AF_UNIX, SOCK_STREAM, 0);
        out = std::string(inet >= 0 ? "inet ok" : "inet denied") + " " + (local >= 0 ? "unix ok" : "unix denied");
    } else if (p.rfind("read:", 0) == 0) {
        // "read:" is five characters, so "read:/etc/passwd" opens /etc/passwd. The descriptor is
        // left to the exit below.
        out = ::open(p.c_str() + 5, O_RDONLY) >= 0 ? "read ok" : "read denied";
    } else if (p.rfind("write:", 0) == 0) {
        // The flags ask both to write and to create, so on an unconfined run the file would appear
        // on disk. The sandbox test looks for it there as well as reading this answer.
        out = ::open(p.c_str() + 6, O_WRONLY | O_CREAT, 0600) >= 0 ? "write ok" : "write denied";
    }
    // A probe word matched by no branch gives an empty line. _exit then ends the child without
    // static destructors or exit handlers, which belong to a test program that never got going.
    out += "\n";
    (void)!::write(STDOUT_FILENO, out.data(), out.size());
    ::_exit(0);
}();

// The whole file, byte for byte. A file that cannot be opened gives an empty string, which is how
// the tests notice that the game recorded nothing.
std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

/// Runs a shell command; its standard output.
std::string run(const std::string& command) {
    // A command that cannot be started gives an empty string, and its exit status is not looked
    // at: callers judge a run by what it printed or by the files it left.
    std::string out;
    FILE* p = ::popen(command.c_str(), "r");
    if (!p) return out;
    char buf[4096];
    // The count is passed to append, so zero bytes in the output are kept. A read of 0 ends the
    // loop, at the end of the output or on an error.
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    ::pclose(p);
    return out;
}

/// Input alone: the splash left, the logo shot to start a run, then shots fanned across the
/// field until the zombies end it. `aim` moves one shot's pull: the same play with one input changed.
std::string playerScript(int aim = 0) {
    std::ostringstream s;
    s << "frames 330\npointer 320 890\npress\nframes 2\npointer 320 1040\nframes 5\nrelease\nframes 200\n";
    for (int i = 1; i <= 60; ++i) {
        // The pulls follow from i alone, so a script is the same each time it is made. dx steps by
        // 25 from -100 to 100 and dy from 100 to 200. For i = 1, dx is (1 - 4) * 25 = -75 and dy
        // is 100 + 3 * 25 = 175, a release at 245 1065; with aim -60 that becomes 185 1065, and
        // the other 59 shots keep their places.
        const int dx = ((i * 37) % 9 - 4) * 25 + (i == 1 ? aim : 0), dy = 100 + ((i * 13) % 5) * 25;
        s << "pointer 320 890\npress\nframes 2\npointer " << 320 + dx << " " << 890 + dy
          << "\nframes 5\nrelease\nframes 50\n";
    }
    // The long wait gives the run time to end before the dump, from which record() reads the best
    // score and the name.
    s << "frames 4000\ndump\n";
    return s.str();
}

// The common reflected CRC-32, as zlib computes it, done bit by bit. It is written out here so
// that the hostile files can carry a checksum that matches their bytes.
std::uint32_t crc32(const std::string& bytes) {
    std::uint32_t c = 0xffffffffu;
    for (unsigned char b : bytes) {
        c ^= b;
        // 0 - (c & 1) is all ones when the low bit is set and zero otherwise, so the polynomial is
        // mixed in for a set bit without a branch.
        for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xedb88320u & (0u - (c & 1u)));
    }
    return ~c;
}

// Seven bits to a byte, lowest first, with the top bit set while more follow: 1000 becomes E8 07.
// The loop tests at its end, so 0 still writes one zero byte.
void putVar(std::string& s, std::uint64_t v) {
    do {
        unsigned char b = v & 0x7f;
        v >>= 7;
        if (v) b |= 0x80;
        s.push_back(static_cast<char>(b));
    } while (v);
}

/// The bytes of a replay up to the end of its header.
std::string headerOf(const std::string& replay) {
    // Nine bytes stand before the header's length, which is a number in putVar's form, and the
    // header's own bytes follow it.
    size_t at = 9;
    std::uint64_t len = 0;
    // Undoes putVar: length bytes AC 02 give 44 + 2 * 128 = 300, and with `at` then at 11 the
    // header ends at byte 311. A replay cut short inside the length makes at() throw, which fails
    // the test.
    for (int shift = 0;; shift += 7) {
        const auto b = static_cast<unsigned char>(replay.at(at++));
        len |= static_cast<std::uint64_t>(b & 0x7f) << shift;
        if (!(b & 0x80)) break;
    }
    return replay.substr(0, at + len);
}

/// A whole file: `body` after the header, then the end record with its frame count and checksum.
std::string closed(const std::string& header, const std::string& body, std::uint64_t frames) {
    // The checksum is taken last, over the header, the body, the end mark and the frame count. A
    // file built here thus has a matching checksum, and a check must find something else to reject
    // it for.
    std::string s = header + body;
    s.push_back(127);
    putVar(s, frames);
    const std::uint32_t c = crc32(s);
    // Lowest byte first, whatever the machine's own order: 0x12345678 is stored as 78 56 34 12.
    for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((c >> (8 * i)) & 0xff));
    return s;
}

// What one recording gives: the replay's bytes, and the best score and name the game itself
// dumped. The score stays 0 and the name empty when the output holds neither.
struct Recorded {
    std::string replay;
    std::int64_t best = 0;
    std::string user;
};

// The folder, the verifier and the good recording are static, made once and shared by the suite's
// tests, because making them means running the game. Tests copy `good` before changing a byte, so
// that they do not depend on their order.
class VerifyTest : public ::testing::Test {
protected:
    static inline fs::path dir;
    static inline Verifier* verifier = nullptr;
    static inline Recorded good;

    // Plays a script in the real game and returns the replay with the game's own account of it.
    // `name` must differ between recordings, since it names both files in the shared folder.
    // `flags` goes in unquoted, so that "--fps 30" reaches the game as two arguments.
    static Recorded record(const std::string& name, const std::string& script, const std::string& flags = "") {
        const fs::path s = dir / (name + ".script"), r = dir / (name + ".gvr");
        // The stream is a temporary, closed at the end of this statement, so the script is whole
        // on disk before the game opens it.
        std::ofstream(s) << script;
        const std::string out = run(std::string("'") + GRAVANTA_GAME_BINARY + "' --headless " + flags + " --script '" +
                                    s.string() + "' --record '" + r.string() + "' 2>/dev/null");
        Recorded rec;
        // run() has waited for the game to exit in pclose, so the replay is read after its writer
        // is done.
        rec.replay = slurp(r.string());
        // the dump's best and name, read plainly: "bestscore": N and "username": "NAME"
        if (const size_t at = out.rfind("\"bestscore\":"); at != std::string::npos) rec.best = std::atoll(out.c_str() + at + 12);
        // The key with its colon and opening quote is 12 characters, so the name starts at at + 12
        // and runs to the next quote. rfind takes the last match, the state at the end of the run.
        if (const size_t at = out.rfind("\"username\":\""); at != std::string::npos)
            rec.user = out.substr(at + 12, out.find('"', at + 12) - at - 12);
        return rec;
    }

    static void SetUpTestSuite() {
        // mkdtemp writes the chosen name into this array, so it cannot be a string literal.
        char tmpl[] = "/tmp/gv-verify-test-XXXXXX";
        dir = ::mkdtemp(tmpl);
        Settings s;
        // With the shipped game left out, the listed one is the verifier's one build, which SetUp
        // checks.
        s.shipped = false;
        s.games = {GRAVANTA_GAME_BINARY};
        s.workDir = dir.string();
        verifier = new Verifier(s);
        // Last, because record() puts its files in the folder made above.
        good = record("good", playerScript());
    }
    static void TearDownTestSuite() {
        // The verifier goes before the work folder it was given. The error code keeps a failed
        // removal from throwing out of the teardown.
        delete verifier;
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    // A fatal failure here skips the test's body, so a missing game or an empty recording is
    // reported as such and not as a wrong verdict.
    void SetUp() override {
        ASSERT_EQ(verifier->builds().size(), 1u) << "the game gives its build identity";
        ASSERT_FALSE(good.replay.empty());
        ASSERT_GT(good.best, 0) << "the scripted run scores";
    }
    // The word before the colon is the part of a reason the tests hold fixed; what follows is free
    // text. A reason without a colon comes back whole, because substr takes npos as the rest.
    static std::string word(const Verdict& v) { return v.reason.substr(0, v.reason.find(':')); }
};

TEST_F(VerifyTest, APlayersRecordedRunIsVerifiedUnderItsNameInAnyCase) {
    const Verdict v = verifier->check(Job{good.replay, good.user, good.best});
    EXPECT_EQ(v.outcome, Outcome::Verified) << v.reason;
    EXPECT_EQ(v.score, good.best);
    EXPECT_EQ(v.inputsDigest.size(), 64u);
    std::string upper = good.user;
    // toupper is undefined for a negative value other than EOF, hence the step through unsigned
    // char.
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(verifier->check(Job{good.replay, upper, good.best}).outcome, Outcome::Verified);
}

TEST_F(VerifyTest, AnotherScoreOrNameOrOneInputChangedIsRejectedWithItsReason) {
    const Recorded changed = record("changed", playerScript(-60));
    ASSERT_FALSE(changed.replay.empty());
    std::string flipped = good.replay;
    // The copy keeps its length and differs in a single bit, which a CRC-32 is certain to notice.
    flipped[flipped.size() / 2] ^= 0x20;  // one byte of the recorded play, the checksum left as it was
    struct Case {
        const char* what;
        Job job;
        const char* reason;
    } cases[] = {
        {"a higher claim", {good.replay, good.user, good.best + 1}, "score"},
        {"a lower claim", {good.replay, good.user, good.best - 1}, "score"},
        {"another player's name", {good.replay, "someone_else", good.best}, "name"},
        {"one shot aimed elsewhere, the first run's claim", {changed.replay, changed.user, good.best}, "score"},
        {"a byte changed in the file", {flipped, good.user, good.best}, "damaged"},
    };
    // Checked before the loop: had both runs scored the same, the changed replay would honestly
    // back the first run's claim and its case would prove nothing.
    ASSERT_NE(changed.best, good.best) << "the changed shot changes the run";
    for (const Case& c : cases) {
        const Verdict v = verifier->check(c.job);
        EXPECT_EQ(v.outcome, Outcome::Rejected) << c.what;
        EXPECT_EQ(word(v), c.reason) << c.what << ": " << v.reason;
    }
    // the digest is of the play: the same for the same input, another for another
    const Verdict a = verifier->check(Job{good.replay, good.user, good.best});
    // The same changed replay with its own score is accepted, so its rejection above came from the
    // claim and not from the file.
    const Verdict b = verifier->check(Job{changed.replay, changed.user, changed.best});
    EXPECT_EQ(b.outcome, Outcome::Verified) << b.reason;
    EXPECT_NE(a.inputsDigest, b.inputsDigest);
}

// These replays come whole from the real game, so they are not damaged. The expected words name
// how the run was made, which shows that the rejection does not rest on the claimed score or name.
TEST_F(VerifyTest, NoPlayersRunIsRejected) {
    // driver commands that change the world directly, another rate, another first room
    const std::string shot = "frames 330\npointer 320 890\npress\nframes 2\npointer 320 1040\nframes 5\nrelease\nframes 60\n";
    struct Case {
        const char* what;
        std::string script, flags;
        const char* reason;
    } cases[] = {
        {"create", shot + "create objZombie2 320 600\nframes 600\n", "", "commands"},
        {"set", shot + "set global.score 99999\nframes 600\n", "", "commands"},
        {"another rate", playerScript(), "--fps 30", "rate"},
        {"from the arcade", playerScript(), "--room roomArcade", "room"},
    };
    for (const Case& c : cases) {
        // The distance from the table's start is the case's index, so the files are np-0 to np-3
        // and none overwrites another.
        const Recorded r = record(std::string("np-") + std::to_string(&c - cases), c.script, c.flags);
        const Verdict v = verifier->check(Job{r.replay, r.user, r.best});
        EXPECT_EQ(v.outcome, Outcome::Rejected) << c.what;
        EXPECT_EQ(word(v), c.reason) << c.what << ": " << v.reason;
    }
}

TEST_F(VerifyTest, AnotherBuildsReplayIsUnverifiable) {
    std::string other = good.replay;
    std::string id;
    ASSERT_TRUE(headerIdentity(other, id));
    ASSERT_EQ(id, verifier->builds()[0].identity);
    // The first place the identity occurs in the file is taken to be the one in the header.
    const size_t at = other.find(id);
    // Sixteen characters for sixteen, so the header's length still holds, and the choice of two
    // makes sure the new identity differs from the real one. The checksum is not made again: the
    // test also expects the build to be judged ahead of it.
    other.replace(at, 16, id == "0123456789abcdef" ? "fedcba9876543210" : "0123456789abcdef");
    const Verdict v = verifier->check(Job{other, good.user, good.best});
    EXPECT_EQ(v.outcome, Outcome::Unverifiable) << v.reason;
    EXPECT_EQ(word(v), "build");
}

TEST_F(VerifyTest, HostileReplaysEndRejectedWithinTheirLimits) {
    const std::string header = headerOf(good.replay);
    // A fixed seed gives the same noise on each run, so a failure can be repeated.
    std::mt19937 rng(7);
    std::string noise(200000, '\0');
    for (char& c : noise) c = static_cast<char>(rng());
    std::string huge = header;
    huge.push_back(3);  // a driver command whose text claims 1 GiB
    // The length is written as 80 80 80 80 04 and no text follows it, so the claim goes far past
    // the end of the file.
    putVar(huge, 1u << 30);
    // The same false length, this time in the header: nine opening bytes, the claim of 1 GiB, and
    // later just 64 bytes behind it.
    std::string hugeHeader = std::string("GVREPLAY") + '\3';
    putVar(hugeHeader, 1u << 30);
    // a recorded idle launch, its end record taken off and 20 million frames of nothing (92 hours) put on
    const Recorded rest = record("idle", "frames 1000\n");
    // Written for its size alone: 1000 takes two bytes, so the end record to cut off is 1 + 2 + 4
    // = 7 bytes.
    std::string varFrames;
    putVar(varFrames, 1000);
    // What lies between the header and the end record. It relies on this recording's header being
    // as long as the good one's, whose size is used here and whose bytes are put back in front
    // below.
    const std::string restBody =
        rest.replay.substr(header.size(), rest.replay.size() - header.size() - 1 - varFrames.size() - 4);
    // 20 << 20 is 20,971,520 added bytes of one frame each, so the end record says 20,972,520.
    // Count and checksum both agree with the body, which leaves the limits as the reason to reject
    // it.
    const std::string idle = closed(header, restBody + std::string(20u << 20, '\1'), 1000 + (20u << 20));
    struct Case {
        const char* what;
        std::string replay;
        std::optional<Settings> settings;  ///< none: the suite's verifier, with the default limits
        const char* reason;
    } cases[] = {
        {"noise", noise, {}, "damaged"},
        {"noise after a good header, whole", closed(header, noise, 5000), {}, "damaged"},
        {"a record claiming 1 GiB", closed(huge, "", 1), {}, "damaged"},
        {"a header claiming 1 GiB", hugeHeader + std::string(64, 'x'), {}, "damaged"},
        {"an endless idle run: more frames than are checked", idle, {}, "limit"},
        {"an idle run under a high frame limit: the CPU time", idle, [] {
             Settings s;
             // Raised far above the file's 21 million frames, so that the frame limit, which the
             // case before this one meets, cannot answer first.
             s.maxFrames = 1000000000;
             s.cpuSeconds = 1;
             return s;
         }(), "limit"},
        {"the same: the wall clock", idle, [] {
             Settings s;
             s.maxFrames = 1000000000;
             // The CPU time stays at its default here, so the one-second wall clock is the limit
             // that was tightened.
             s.wallSeconds = 1;
             return s;
         }(), "limit"},
        {"a file over the size taken", good.replay, [] {
             Settings s;
             // The good replay itself, which another test sees verified: its size is the one thing
             // held against it.
             s.maxReplayBytes = 1000;
             return s;
         }(), "limit"},
    };
    for (Case& c : cases) {
        // Lives for one turn of the loop, so a case with its own settings gets its own verifier
        // and the suite's keeps the default limits.
        std::optional<Verifier> own;
        if (c.settings) {
            // The table sets just the limits; the game and the work folder are filled in here. The
            // folder is the suite's, so the search for leftovers below covers these verifiers too.
            c.settings->shipped = false;
            c.settings->games = {GRAVANTA_GAME_BINARY};
            c.settings->workDir = dir.string();
            own.emplace(*c.settings);
        }
        // The claimed score of 1 is a filler: the expected words are "damaged" and "limit", never
        // "score".
        const Verdict verdict = (own ? *own : *verifier).check(Job{c.replay, good.user, 1});
        EXPECT_EQ(verdict.outcome, Outcome::Rejected) << c.what;
        EXPECT_EQ(word(verdict), c.reason) << c.what << ": " << verdict.reason;
    }
    // nothing of the checks is left behind
    for (const auto& e : fs::directory_iterator(dir)) EXPECT_NE(e.path().filename().string().rfind("gravanta-verify-", 0), 0u);
}

TEST(VerifyBuilds, TheGameShippedBesideTheServerIsFoundAndNamedByHowItPlays) {
    // this program stands where gravanta-server does, in the build tree's server/ folder
    const fs::path game = fs::weakly_canonical(GRAVANTA_GAME_BINARY);
    EXPECT_EQ(fs::weakly_canonical(shippedGame()), game);
    std::vector<std::string> log;
    // `shipped` keeps its default here, so the game is met twice, once as shipped and once as
    // listed, and must still give one build.
    Settings s;
    s.games = {GRAVANTA_GAME_BINARY, "/bin/true"};  // the same build again, and a program that is no game
    const Verifier v(s, [&](const std::string& line) { log.push_back(line); });
    ASSERT_EQ(v.builds().size(), 1u);
    EXPECT_EQ(fs::weakly_canonical(v.builds()[0].program), game);
    const std::string id = run(std::string("'") + GRAVANTA_GAME_BINARY + "' --build-identity");
    // The game prints its identity with a line end, which the verifier's copy does not have.
    EXPECT_EQ(v.builds()[0].identity + "\n", id);
    std::string all;
    // Joined into one text, so the checks do not depend on the order or number of the log's lines.
    for (const std::string& l : log) all += l + "\n";
    EXPECT_NE(all.find("which another game here plays already"), std::string::npos) << all;
    EXPECT_NE(all.find("/bin/true gives no build identity"), std::string::npos) << all;
}

TEST(VerifyBuilds, AtStartTheReplaysLeftByAKilledServerAreRemovedAndALiveOnesKept) {
    char tmpl[] = "/tmp/gv-verify-left-XXXXXX";
    const fs::path work = ::mkdtemp(tmpl);
    // A child that exits at once and is then reaped leaves a process number that belonged to a
    // real process and now names none. Unreaped, it would still exist as a zombie.
    const pid_t gone = ::fork();
    if (gone == 0) ::_exit(0);
    ::waitpid(gone, nullptr, 0);
    const fs::path left = work / ("gravanta-verify-" + std::to_string(gone) + "-abcdef");
    // The test's parent stands for another server still running: its number is in use while the
    // test runs.
    const fs::path live = work / ("gravanta-verify-" + std::to_string(::getppid()) + "-abcdef");
    // A name without the prefix is not the verifier's, whoever put it there, and must stay.
    const fs::path other = work / "keep-me";
    for (const fs::path& p : {left, live, other}) {
        fs::create_directories(p);
        // A file in each folder, so that removing one means removing its contents too.
        std::ofstream(p / "run.gvr") << "x";
    }
    Settings s;
    s.shipped = false;
    s.workDir = work.string();
    // Constructing the verifier is the whole act under test: the clean-up happens there, before
    // any check is asked for.
    const Verifier v(s);
    EXPECT_FALSE(fs::exists(left));
    EXPECT_TRUE(fs::exists(live / "run.gvr"));
    EXPECT_TRUE(fs::exists(other / "run.gvr"));
    std::error_code ec;
    fs::remove_all(work, ec);
}

// The children of `pid` now, from /proc.
std::vector<pid_t> childrenOf(pid_t pid) {
    std::vector<pid_t> out;
    for (const auto& e : fs::directory_iterator("/proc")) {
        const std::string name = e.path().filename().string();
        // Entries of /proc that are not plain numbers are not processes.
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream in(e.path() / "stat");
        std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // The program's name stands in parentheses and may hold spaces or a ")" itself, so the
        // fields are counted from the last one: "42 (a) b) S 7" gives state S and parent 7. A
        // process that ended since the listing gives an empty text and is skipped.
        const size_t close = stat.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream rest(stat.substr(close + 1));
        char state = 0;
        pid_t ppid = 0;
        rest >> state >> ppid;
        if (ppid == pid) out.push_back(static_cast<pid_t>(std::stol(name)));
    }
    return out;
}

// Gone, or a zombie nobody has reaped yet.
bool gone(pid_t pid) {
    // The run is the killed server's child and not the test's, so waitpid cannot tell its end and
    // /proc is asked instead. A stat file that cannot be read counts as gone.
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t close = stat.rfind(')');
    return close == std::string::npos || stat.compare(close + 1, 3, " Z ") == 0;
}

TEST(VerifySandbox, ARunDiesWithAServerKilledOutright) {
    // a stand-in server: a run started from one of its threads, as the verifier pool does, far
    // inside its limits when the server is killed
    const pid_t server = ::fork();
    ASSERT_GE(server, 0);
    if (server == 0) {
        // The death signal follows the thread that forked, so the run is started from a thread
        // that stays in runConfined until the kill.
        std::thread verifier([] {
            Limits slow;
            // Ten minutes, against the 30 seconds the test waits at most for each step: the run
            // cannot end by its own limit or by sleep finishing.
            slow.wallSeconds = 600;
            runConfined({"/bin/sleep", "600"}, {}, slow, nullptr, -1);
        });
        verifier.join();
        ::_exit(0);
    }
    pid_t run = 0;
    // Up to 3000 looks, 10 ms apart. Seeing the name "sleep" also means that the child is past its
    // death-signal setup, which runConfined does before exec, so the kill cannot come too early.
    for (int i = 0; i < 3000 && run == 0; ++i) {
        for (pid_t c : childrenOf(server)) {
            std::ifstream in("/proc/" + std::to_string(c) + "/comm");
            std::string comm;
            std::getline(in, comm);
            if (comm == "sleep") run = c;  // exec'd: the fork's own copy of this test is not it
        }
        if (run == 0) ::usleep(10000);
    }
    ::kill(server, SIGKILL);
    ::waitpid(server, nullptr, 0);
    // Asserted after the server is killed and reaped, so a failure here leaves no server process
    // behind.
    ASSERT_NE(run, 0) << "the run never started";
    bool ended = false;
    for (int i = 0; i < 3000 && !(ended = gone(run)); ++i) ::usleep(10000);
    // A run that did outlive the server is ended here, so that a failing test does not leave it
    // sleeping for ten minutes.
    if (!ended) ::kill(run, SIGKILL);
    EXPECT_TRUE(ended) << "the run outlived its server by 30 s";
}

TEST(VerifySandbox, AConfinedRunHasNoSocketAndReadsOnlyWhatItIsGiven) {
    const Confinement c;
    // Seccomp is required here, while Landlock may be missing from the kernel and is allowed for
    // below.
    ASSERT_TRUE(c.seccompReady()) << c.problem();
    char tmpl[] = "/tmp/gv-sandbox-test-XXXXXX";
    const fs::path root = ::mkdtemp(tmpl);
    fs::create_directories(root / "given");
    fs::create_directories(root / "other");
    std::ofstream(root / "given" / "f") << "x";
    std::ofstream(root / "other" / "f") << "x";
    std::error_code ec;
    // The probe child is this same program, so its real path must be among those the ruleset lets
    // it execute.
    const std::string self = fs::read_symlink("/proc/self/exe", ec).string();
    std::string why;
    // The first list is what the loader needs to start the program; of the test's own folders just
    // "given" may be read. Without Landlock this is -1, `why` says so, and runConfined then
    // applies the filter alone.
    const int rules = c.ruleset({"/lib", "/lib64", "/usr/lib", "/usr/lib64", "/etc/ld.so.cache", self},
                                {(root / "given").string()}, why);
    const bool landlock = rules >= 0;
    // Runs the probe and returns its line without the line end. Passing no confinement drops the
    // ruleset too, which gives the comparison runs.
    auto probe = [&](const std::string& what, const Confinement* conf) {
        const RunEnd e = runConfined({self}, {"GV_VERIFY_PROBE=" + what}, Limits{}, conf, conf ? rules : -1);
        EXPECT_TRUE(e.started) << e.why;
        std::string out = e.out;
        while (!out.empty() && out.back() == '\n') out.pop_back();
        return out;
    };
    EXPECT_EQ(probe("socket", nullptr), "inet ok unix ok") << "unconfined, the probe opens sockets";
    EXPECT_EQ(probe("socket", &c), "inet denied unix denied");
    // seccomp alone, as on a kernel without Landlock: still nothing written
    const RunEnd bare = runConfined({self}, {"GV_VERIFY_PROBE=write:" + (root / "given" / "new").string()}, Limits{}, &c, -1);
    EXPECT_EQ(bare.out, "write denied\n");
    // The disk is checked as well as the child's word.
    EXPECT_FALSE(fs::exists(root / "given" / "new"));
    // The filter refuses opens that write, not those that read, so what may be read can be checked
    // just where Landlock is there.
    if (landlock) {
        EXPECT_EQ(probe("read:" + (root / "given" / "f").string(), &c), "read ok");
        EXPECT_EQ(probe("read:" + (root / "other" / "f").string(), &c), "read denied");
        EXPECT_EQ(probe("read:/etc/passwd", &c), "read denied");
        EXPECT_EQ(probe("write:" + (root / "given" / "new").string(), &c), "write denied");
        // The same file opens without confinement, so the denial above was not due to a missing
        // file or its permissions.
        EXPECT_EQ(probe("read:" + (root / "other" / "f").string(), nullptr), "read ok");
        ::close(rules);
    }
    // a run past its wall clock is killed, its group with it
    Limits quick;
    quick.wallSeconds = 1;
    const RunEnd slept = runConfined({"/bin/sleep", "30"}, {}, quick, nullptr, -1);
    EXPECT_TRUE(slept.timedOut);
    // ... and so is one that closed its output first
    const auto t0 = std::chrono::steady_clock::now();
    // Closing the output ends runConfined's reading loop at once, long before the deadline. This
    // run therefore reaches the second loop, which waits for the exit and must keep the time
    // itself.
    const RunEnd closed = runConfined({"/bin/sh", "-c", "exec >&-; sleep 30"}, {}, quick, nullptr, -1);
    EXPECT_TRUE(closed.timedOut);
    // Twenty seconds is well over the one-second limit and under the sleep's thirty, so a run that
    // was merely waited out would fail here.
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(20));
    fs::remove_all(root, ec);
    // Last, because the skip returns from the test: the folder is already removed and the checks
    // that need no Landlock have run.
    if (!landlock) GTEST_SKIP() << "this kernel has no Landlock (" << why << "): only the socket part was checked";
}

}  // namespace
