// server/verify/verifier.hpp: a reported best checked by playing its replay. The game's own
// build plays it headless (gravanta --verify) in a separate process under limits, with no
// network and nothing to read but the replay and the game's files (sandbox.hpp); the verdict is
// what that run reached against what the client claimed.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace gv::verify {

/// One best to check: the replay file's bytes as the game wrote them (the upload decoded and
/// uncompressed), the name it was reported under, the score claimed.
struct Job {
    std::string replay;
    std::string username;
    std::int64_t claimed = 0;
};

enum class Outcome {
    Verified,      ///< the replay's run reached the claimed score, under the reporter's name
    Rejected,      ///< it did not, or it is no player's run, or it broke a limit: `reason` says
    Unverifiable,  ///< no verifier plays the replay's build (or none could be run safely)
};

/// What a check found. `reason` begins with one word, then ": " and what a maintainer reads:
/// "score", "name", "damaged" (not a whole replay, or the game parts from it), "limit" (CPU time,
/// memory, wall clock, frames, size), "commands" (driver commands that change state directly),
/// "rate", "room", "build" (no verifier for it), "sandbox" (the verifier could not be confined).
/// Empty when verified. `score` and `inputsDigest` are what the run reached and the digest of its
/// input (64 hex digits, for finding a replay uploaded again), whenever it was played.
struct Verdict {
    Outcome outcome = Outcome::Rejected;
    std::string reason;
    std::int64_t score = 0;
    std::string inputsDigest;
};

/// What checks are run with.
struct Settings {
    /// The game programs to verify with, besides the one shipped next to the server (`shipped`):
    /// the recent builds the packages ship. Each one's build is found at start by how it plays.
    std::vector<std::string> games;
    /// Whether the game next to the server (gravanta in the server's folder, else one folder up,
    /// as in a build tree) is one of them.
    bool shipped = true;
    /// R, the frame rate a player's run is played at.
    double fps = 60;
    /// The game's files (GRAVANTA_ASSETS); empty: each game finds its own, next to it or installed.
    std::string assets;
    /// Where each replay is written for its check, in a folder of its own named for this process
    /// (those of processes that are gone are removed at start); empty: TMPDIR, else /tmp.
    std::string workDir;
    /// Limits of one check: CPU time and wall clock in seconds, the address space, the most frames
    /// (0: the game's own, four hours at R), the largest replay taken.
    int cpuSeconds = 60;
    int wallSeconds = 120;
    std::uint64_t memoryBytes = 1536ull << 20;
    long maxFrames = 0;
    std::size_t maxReplayBytes = 32u << 20;
};

/// A game program the verifier plays with, and its build's identity.
struct Build {
    std::string program;
    std::string identity;
};

/// The identity in a replay's header (formats 3 on), or "" when the file has none; false when the
/// bytes do not begin as a replay.
bool headerIdentity(const std::string& replay, std::string& identity);

class Verifier {
public:
    /// Finds each game's build (`--build-identity`, run once each) and prepares the sandbox. What it
    /// finds goes to `log`: each build, a game that cannot be run, a kernel without Landlock.
    explicit Verifier(Settings settings = {}, std::function<void(const std::string&)> log = {});
    ~Verifier();
    Verifier(const Verifier&) = delete;
    Verifier& operator=(const Verifier&) = delete;

    /// Plays the job's replay on the build that recorded it and says what it reached. Blocking (up
    /// to the wall-clock limit) and safe to call from many threads at once.
    Verdict check(const Job& job) const;

    /// The builds found, first the shipped one.
    const std::vector<Build>& builds() const { return builds_; }
    const Settings& settings() const { return settings_; }

private:
    struct Sandbox;
    Settings settings_;
    std::vector<Build> builds_;
    std::unique_ptr<Sandbox> sandbox_;
    std::function<void(const std::string&)> log_;
};

/// The game next to this program (its folder, else one up), or "" when there is none.
std::string shippedGame();

}  // namespace gv::verify
