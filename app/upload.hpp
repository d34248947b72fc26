// app/upload.hpp: the replay of a new best handed to the service (method=sendreplay), beside the
// game's own requests: posted through the backend under the recorder, so that no recording holds
// it and a replay of the launch asks for nothing the game did not; its answer kept back from the
// game, so that it opens no reply window, shows no box and changes nothing of the player's.
#pragma once
#include "engine/platform.hpp"
#include <cstdint>
#include <deque>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace gv::app {

/// The service's largest body for a replay (its limit for this one request).
inline constexpr std::size_t kMaxReplayBody = 1u << 20;
/// How long an upload may take, seconds: a large body on a slow line takes longer than a lookup.
inline constexpr int kUploadTimeout = 60;
/// Beside DATA-DIR/best-replay.gvr while it waits to be sent: the name and the best it claims.
inline constexpr const char* kBestClaimFile = "best-replay.claim";

/// An Http in front of the backend's: the game's requests and replies pass through; requests
/// posted aside go to the same backend, and their answers are taken out of what the game polls.
/// An answer is an aside request's when it carries that request's id, or, for a reply tied to no
/// request (id 0: the headless driver's scripted ones), when an aside request waits and the body
/// is a JSON object with a "replay" member, which no answer to the game's requests has.
class AsideHttp final : public Http {
public:
    explicit AsideHttp(Http& inner) : inner_(inner) {}
    long post(const std::string& url, const std::string& body, int timeoutSeconds = 0) override;
    std::vector<HttpReply> pollReplies() override;
    /// Posts beside the game; the answer comes through takeAside.
    long postAside(const std::string& url, const std::string& body, int timeoutSeconds);
    /// The aside requests' answers since the last call (with the ids they were posted as).
    std::vector<HttpReply> takeAside();
    bool waiting() const { return !outstanding_.empty(); }

private:
    Http& inner_;
    std::deque<long> outstanding_;  ///< in the order posted
    std::vector<HttpReply> answers_;
};

/// A backend with its HTTP behind an AsideHttp; everything else is the backend's.
class AsidePlatform final : public Platform {
public:
    explicit AsidePlatform(Platform& inner) : inner_(inner), http_(inner.http()) {}
    Canvas& canvas() override { return inner_.canvas(); }
    Audio& audio() override { return inner_.audio(); }
    Http& http() override { return http_; }
    Dialogs& dialogs() override { return inner_.dialogs(); }
    System& system() override { return inner_.system(); }
    KvStore& files() override { return inner_.files(); }
    Observer& observer() override { return inner_.observer(); }
    void pollInput(InputState& in) override { inner_.pollInput(in); }
    void beginDraw() override { inner_.beginDraw(); }
    void endDraw() override { inner_.endDraw(); }
    AsideHttp& aside() { return http_; }

private:
    Platform& inner_;
    AsideHttp http_;
};

/// The bytes compressed in the zlib format at level 9, then in standard base64 (with padding).
/// Empty when compressing failed.
std::string packReplay(const std::string& bytes);

/// The kept best replay's way to the service. After a new best's score report it is sent once;
/// an answer (queued, refused, too large) ends it and the kept file is removed; a failure (no
/// network, no answer in time, a server fault, too many for now: 429) keeps it, and the next
/// launch sends it once after its start-up login. Nothing of it shows to the player: its
/// outcome is one debug line.
class ReplayUploads {
public:
    /// `platform` is the backend under any recorder (its network state is read unrecorded).
    ReplayUploads(AsidePlatform& platform, std::string dataDir);
    /// After game start: a replay an earlier launch kept is sent, when it is this player's.
    void atLaunch();
    /// A new best's replay has just been kept: its claim is written beside it and it is sent.
    void kept(double best);
    /// Between frames: takes the service's answers.
    void betweenFrames();

private:
    struct Claim {
        std::string username;
        double score = 0;
    };
    std::optional<Claim> readClaim() const;
    bool writeClaim(const Claim& c) const;
    void removeKept() const;
    void send(const Claim& c);
    void log(const std::string& line);

    AsidePlatform& platform_;
    std::string dataDir_;
    /// Each replay kept gets a number; an answer ends only the one it was sent for.
    std::uint64_t keptNumber_ = 0;
    std::vector<std::pair<long, std::uint64_t>> sent_;  ///< request id, kept number
};

}  // namespace gv::app
