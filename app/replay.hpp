// app/replay.hpp: what the program adds to the replay backend: the game's secrets, the header of
// a new recording, where the window's recordings go, and playing a replay through the loop.
#pragma once
#include "app/options.hpp"
#include "engine/world.hpp"
#include "platform/replay/format.hpp"
#include "platform/replay/player.hpp"
#include "platform/replay/recorder.hpp"
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace gv::app {

/// How many of the window's recordings the data directory keeps.
inline constexpr int kKeptRecordings = 20;
/// The most the kept recordings may take on disk together, the new one's largest size included:
/// older ones go first, so twenty long recordings never fill a disk.
inline constexpr std::uintmax_t kKeptRecordingBytes = 256u << 20;

/// What of the game's is secret: the account file's password and token, the same members of a
/// reply, what the password prompt is answered with. A guest's marker is not a secret.
replay::Secrets gameSecrets();

/// The header of a recording of a run started from these options with this seed.
replay::Header recordingHeader(const Options& opts, std::uint64_t seed, const char* backend);

/// A new file name for the window's recording in DIR/replays (made when missing), the oldest
/// there removed so that with the new one kKeptRecordings remain. Empty when there is no place.
std::string newRecordingPath(const std::string& dataDir);

/// What went wrong with a recording, for the player, or "" when it is whole: a write failed (the
/// file is then no replay), or it reached the largest replay and ends at that frame.
std::string recordingTrouble(const replay::RecordingPlatform& rec, const std::string& path);

/// Reads the replay file; on failure says why on standard error ("gravanta: FILE: WHY"), and in
/// `why` when given.
std::optional<replay::Replay> openReplay(const std::string& path, std::string* why = nullptr);

/// Starts the game over the replay platform as the recording did (seed, R, first room) and
/// runs its steps; `frame` runs one frame (the window paces it). Stops early when `stop` says
/// so. Returns 0, or 2 with the reason on standard error when the game and the replay part ways.
int playSteps(World& world, replay::ReplayPlatform& platform, const replay::Replay& r, const std::string& path,
              const std::function<void()>& frame, const std::function<bool()>& stop);

/// The file the replay of the last new best is kept in, in the data directory, until it is sent.
inline constexpr const char* kBestReplayFile = "best-replay.gvr";

/// While it lives, each run that ends with a new best has the recording up to that run's end
/// kept as a whole replay in DATA-DIR/best-replay.gvr (the last one only), for the service to
/// play back. The cut is taken between frames, after the frame that saw the game over.
class BestCuts {
public:
    BestCuts(replay::RecordingPlatform* rec, std::string dataDir);
    ~BestCuts();
    BestCuts(const BestCuts&) = delete;
    BestCuts& operator=(const BestCuts&) = delete;
    /// Between frames: keeps the cut when the frame just run had a new best.
    void betweenFrames();
    /// Called with the best once its replay is kept (to send it on).
    std::function<void(double best)> kept;

private:
    replay::RecordingPlatform* rec_;
    std::string dataDir_;
    bool pending_ = false;
    double best_ = 0;
};

/// The line a replay ends with: {"replay": true, "frame": F, "score": S}.
std::string replayLine(World& world);

}  // namespace gv::app
