// Uploaded replays and their verification: the states a stored best's replay goes through, the
// check a verifier makes of it, and the decoding of an upload with a bound on what it inflates to.
// Handles no events.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace gv {

/// Where a stored replay stands. Pending and Running are the queue; the others are outcomes.
enum class ReplayState { Pending, Running, Verified, Rejected, Unverifiable };

/// "pending", "running", "verified", "rejected", "unverifiable": as stored and shown.
const char* replayStateName(ReplayState state);
/// The state of a stored name; nullopt for any other text.
std::optional<ReplayState> parseReplayState(std::string_view name);

/// One replay to play back: the decompressed file, the name it was reported under, the score
/// the client claimed.
struct ReplayCheck {
    std::string replay;
    std::string username;
    std::int64_t claimed = 0;
};

/// What playing it found: Verified, Rejected or Unverifiable, why (empty when verified: a word,
/// ": ", then what a maintainer reads), the score the run reached, and the digest of its inputs
/// (so that a replay uploaded again under another name is found).
struct ReplayVerdict {
    ReplayState state = ReplayState::Rejected;
    std::string reason;
    std::int64_t score = 0;
    std::string inputsDigest;
};

/// Plays one replay; blocking, called from several verifier threads at once.
using ReplayChecker = std::function<ReplayVerdict(const ReplayCheck&)>;

/// Largest upload body taken (the sendreplay request only), bytes.
inline constexpr std::size_t kMaxReplayBodyBytes = 1 << 20;
/// Largest replay a compressed upload may inflate to, bytes: the recorder stops before 32 MiB.
inline constexpr std::size_t kMaxReplayBytes = 32u << 20;

/// Standard base64 (a space is taken as the '+' a form body decodes it to). nullopt when the
/// text is not base64.
std::optional<std::string> decodeBase64(std::string_view text);

/// Inflates a zlib stream to at most `cap` bytes. nullopt when it is not one whole stream, or
/// when it would inflate to more (it stops there, so a small bomb takes no more memory than cap);
/// `tooLarge` tells the two apart.
std::optional<std::string> inflateCapped(std::string_view zlib, std::size_t cap, bool& tooLarge);

}  // namespace gv
