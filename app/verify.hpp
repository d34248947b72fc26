// app/verify.hpp: whether a replay is a player's run, and what it reached: the service plays an
// uploaded best this way before it trusts the score (gravanta --verify FILE).
#pragma once
#include "app/options.hpp"
#include "platform/replay/format.hpp"
#include <string>

namespace gv::app {

/// The most frames a checked replay may hold at R frames per second when --verify-frames does
/// not say: four hours of play, far past any launch that ends with a best worth checking.
inline constexpr long kVerifyHours = 4;
/// The most memory the checking process gives itself (its address space), whatever its parent
/// allowed: a few times what a replay at its largest and the game's assets take.
inline constexpr unsigned long long kVerifyMemoryBytes = 1536ull << 20;

/// Why a replay is not a player's run of this build, as one word (and `why` for a person), or
/// "" when it is: "commands" when it holds driver commands that change the world directly (any
/// score can be stated through them), "rate" when it runs at another R than `fps`, "room" when
/// it starts elsewhere than the splash, "build" when its build's identity is not `identity`,
/// "limit" when it holds more than `maxFrames` frames.
std::string refusal(const replay::Replay& r, double fps, const std::string& identity, long maxFrames, std::string& why);

/// A digest of the player's input alone (pointer, buttons, keys, stick, gamepad, the frame each
/// change came at): the same for two replays of the same play whatever else they hold (a
/// dialog's answer, the replies, the header), 64 hex digits.
std::string inputsDigest(const replay::Replay& r);

/// Checks and plays `opts.verify` headless and writes one JSON line on standard output:
/// {"verify": true, "score": S, "user": NAME, "frames": F, "inputs": DIGEST} for a player's run
/// (S the best its last run to end with one reported, NAME the user name held at the end), else
/// {"verify": false, "reason": WORD, "why": TEXT} (WORD: refusal's, or "damaged" for a file that
/// is no whole replay or that the game parts from). 0 when played, 2 when refused.
int runVerify(const Options& opts);

}  // namespace gv::app
