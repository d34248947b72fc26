// Verified bests end to end: a run of the real game recorded headless from a script of input
// alone, uploaded to a real server that plays it back with the game beside it (its verifier
// pool, confined), then what the board, the ranks and the page make of it; on the cluster store,
// a replay taken by an instance that is killed is played by another. Handles no events.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

#include "replay_upload.hpp"
#include "service_fixture.hpp"

namespace gv::test {
namespace {

/// What a recorded headless run left: the replay, its best and the name the game played under.
struct Recorded {
    std::string replay;
    long long best = 0;
    std::string user;
};

/// The splash left, the logo shot to start a run, shots fanned across the field until the
/// zombies end it, then `idleFrames` of nothing (a longer launch to play back).
std::string playerScript(int idleFrames) {
    std::ostringstream s;
    s << "frames 330\npointer 320 890\npress\nframes 2\npointer 320 1040\nframes 5\nrelease\nframes 200\n";
    for (int i = 1; i <= 40; ++i) {
        const int dx = ((i * 37) % 9 - 4) * 25, dy = 100 + ((i * 13) % 5) * 25;
        s << "pointer 320 890\npress\nframes 2\npointer " << 320 + dx << " " << 890 + dy << "\nframes 5\nrelease\nframes 50\n";
    }
    s << "frames " << 4000 + idleFrames << "\ndump\n";
    return s.str();
}

/// Runs the game headless on `text` with --record; its replay and the dump's best and name.
Recorded recordScript(const std::string& dir, const std::string& name, const std::string& text) {
    const std::string script = dir + "/" + name + ".script", replay = dir + "/" + name + ".gvr";
    std::ofstream(script) << text;
    const std::string command = std::string("'") + GRAVANTA_GAME_BINARY + "' --headless --script '" + script +
                                "' --record '" + replay + "' 2>/dev/null";
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buf[4096];
        for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
        pclose(p);
    }
    Recorded r;
    std::ifstream in(replay, std::ios::binary);
    r.replay.assign(std::istreambuf_iterator<char>(in), {});
    if (auto at = out.rfind("\"bestscore\":"); at != std::string::npos) r.best = std::atoll(out.c_str() + at + 12);
    if (auto at = out.rfind("\"username\":\""); at != std::string::npos) {
        r.user = out.substr(at + 12, out.find('"', at + 12) - at - 12);
    }
    return r;
}

/// Runs the game headless on playerScript(idleFrames) with --record.
Recorded record(const std::string& dir, const std::string& name, int idleFrames = 0) {
    return recordScript(dir, name, playerScript(idleFrames));
}

std::uint32_t crc32(const std::string& bytes) {
    std::uint32_t c = 0xffffffffu;
    for (unsigned char b : bytes) {
        c ^= b;
        for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xedb88320u & (0u - (c & 1u)));
    }
    return ~c;
}

std::string varint(std::uint64_t v) {
    std::string s;
    do {
        unsigned char b = v & 0x7f;
        v >>= 7;
        if (v) b |= 0x80;
        s.push_back(static_cast<char>(b));
    } while (v);
    return s;
}

/// A recorded launch of `frames` frames with `more` frames of nothing put on before its end
/// record, the end record and checksum made again.
std::string lengthened(const std::string& replay, std::uint64_t frames, std::uint64_t more) {
    std::string s = replay.substr(0, replay.size() - 1 - varint(frames).size() - 4) + std::string(more, '\1');
    s.push_back(127);
    s += varint(frames + more);
    const std::uint32_t c = crc32(s);
    for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((c >> (8 * i)) & 0xff));
    return s;
}

/// Whether `pid` has a child running the game.
bool playing(int pid) {
    for (const auto& e : std::filesystem::directory_iterator("/proc")) {
        if (e.path().filename().string().find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream statIn(e.path() / "stat"), commIn(e.path() / "comm");
        std::string stat((std::istreambuf_iterator<char>(statIn)), std::istreambuf_iterator<char>()), comm;
        std::getline(commIn, comm);
        const std::size_t close = stat.rfind(')');
        if (close == std::string::npos || comm != "gravanta") continue;
        std::istringstream rest(stat.substr(close + 1));
        char state = 0;
        int ppid = 0;
        rest >> state >> ppid;
        if (ppid == pid && state != 'Z') return true;
    }
    return false;
}

/// Waits (at most a minute) until the server's log holds `text`.
bool logShows(const ServerProcess& server, const std::string& text) {
    for (int i = 0; i < 600; ++i) {
        if (server.log().find(text) != std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

class VerifiedBest : public ServiceTest {
protected:
    std::vector<std::string> serverFlags() const override {
        auto flags = liftedLimits();
        flags.insert(flags.end(), {"--ranked", "verified", "--verifiers", "1"});
        return flags;
    }
    HttpAnswer upload(const ServerProcess& server, const Recorded& run, long long claimed) const {
        return server.post(replayUploadBody(run.user, "nomad", claimed, run.replay, key));
    }
    HttpAnswer report(const ServerProcess& server, const std::string& name, long long score,
                      const std::string& guestKey) const {
        return server.post(formBody({{"method", "sendscore"}, {"game_id", "1"}, {"username", name}, {"token", "nomad"},
                                     {"score", std::to_string(score)}, {"os", "6"}, {"guestkey", guestKey}}));
    }
    const std::string key = std::string(64, 'a');
};

TEST_F(VerifiedBest, ARecordedRunIsVerifiedAHigherClaimIsRejectedAndABestWithoutOneIsNotRanked) {
    const Recorded run = record(dir_, "run");
    ASSERT_GT(run.best, 0) << "the scripted run scores";
    ASSERT_FALSE(run.user.empty());
    // As the game sends them: the new best, then its replay.
    ASSERT_EQ(report(*server_, run.user, run.best, key).status, 200);
    ASSERT_EQ(upload(*server_, run, run.best).raw, R"({"replay":"queued"})");
    ASSERT_TRUE(logShows(*server_, "replay of " + run.user + " (" + std::to_string(run.best) + "): verified"))
        << server_->log();
    EXPECT_EQ(rows(), (std::vector<std::pair<std::string, std::string>>{{run.user, std::to_string(run.best)}}));
    HttpAnswer download = server_->get("/replay/" + run.user);
    EXPECT_EQ(download.status, 200);
    EXPECT_TRUE(download.raw == run.replay) << "the replay as the game recorded it";
    EXPECT_NE(server_->get("/leaderboard").raw.find("href=\"/replay/" + run.user + "\""), std::string::npos);

    // The same run claimed higher: stored as the player's last report, rejected with its reason.
    ASSERT_EQ(upload(*server_, run, run.best + 1).raw, R"({"replay":"queued"})");
    ASSERT_TRUE(logShows(*server_, "replay of " + run.user + " (" + std::to_string(run.best + 1) + "): rejected (score"))
        << server_->log();
    HttpAnswer own = getScore(run.user);
    EXPECT_EQ(own.member("score"), std::to_string(run.best + 1)) << "getscore answers the last report";
    EXPECT_EQ(own.member("position"), "1");
    // A best with no replay at all.
    ASSERT_EQ(report(*server_, guestName(9), 5'000'000, std::string(64, 'b')).status, 200);
    EXPECT_EQ(rows(), (std::vector<std::pair<std::string, std::string>>{{run.user, std::to_string(run.best)}}))
        << "only the verified best is ranked";
    EXPECT_EQ(getScore(guestName(9)).member("position"), "<absent>");
}

TEST_F(VerifiedBest, TheServiceAnswersWhileItChecksAHostileReplay) {
    // A recorded idle launch made to last nearly the longest a check plays (almost four hours of
    // frames), held to a wall clock of one second: the game plays it through in about three and a
    // half on this machine, and faster as the game gets cheaper, so a longer clock could see it
    // end on its own, rejected for its score instead of its limit.
    const Recorded idle = recordScript(dir_, "idle", "frames 1000\n");
    ASSERT_FALSE(idle.replay.empty());
    const Recorded endless{lengthened(idle.replay, 1000, 860000), 5000, guestName(3)};
    ASSERT_EQ(report(*server_, guestName(4), 700, std::string(64, 'c')).status, 200);
    server_.reset();
    auto flags = liftedLimits();
    flags.insert(flags.end(), {"--ranked", "any", "--verifiers", "1", "--verify-wall-seconds", "1"});
    ServerProcess server(dir_, flags);
    ASSERT_TRUE(server.started()) << server.log();
    ASSERT_EQ(report(server, endless.user, endless.best, key).status, 200);
    ASSERT_EQ(upload(server, endless, endless.best).raw, R"({"replay":"queued"})");
    bool running = false;
    for (int i = 0; i < 3000 && !(running = playing(server.pid())); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(running) << "the check never started: " << server.log();
    const std::string outcome = "replay of " + endless.user + " (" + std::to_string(endless.best) + "): ";
    HttpAnswer own = server.post(formBody({{"method", "getscore"}, {"game_id", "1"}, {"username", endless.user}}));
    HttpAnswer board = server.post(formBody({{"method", "getleaderboard"}, {"game_id", "1"}}));
    const bool during = server.log().find(outcome) == std::string::npos;
    EXPECT_EQ(own.status, 200);
    EXPECT_EQ(own.member("score"), std::to_string(endless.best));
    EXPECT_EQ(board.status, 200);
    EXPECT_EQ(board.member("nickname0"), endless.user);
    EXPECT_TRUE(during) << "answered only once the check had ended: " << server.log();
    ASSERT_TRUE(logShows(server, outcome)) << server.log();
    EXPECT_NE(server.log().find(outcome + "rejected (limit"), std::string::npos) << server.log();
    EXPECT_EQ(server.stop(SIGTERM), 0);
}

TEST_F(VerifiedBest, AReplayTakenByAKilledInstanceIsPlayedByAnother) {
    if (!clusterStore()) GTEST_SKIP() << "instances share a queue on the cluster store only";
    // A long launch (the run, then 40 minutes idle), so that its check lasts long enough to kill
    // the instance in the middle of it.
    const Recorded run = record(dir_, "long", 144000);
    ASSERT_GT(run.best, 0);
    server_.reset();
    auto flags = liftedLimits();
    flags.insert(flags.end(), {"--ranked", "verified", "--verifiers", "1", "--verify-lease", "2"});
    ServerProcess first(dir_, flags);
    ASSERT_TRUE(first.started()) << first.log();
    ASSERT_EQ(upload(first, run, run.best).raw, R"({"replay":"queued"})");
    bool taken = false;
    for (int i = 0; i < 500 && !taken; ++i) {
        taken = clusterQuery(dir_, "SELECT state FROM replays") == std::vector<std::string>{"running"};
        if (!taken) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(taken) << first.log();
    EXPECT_EQ(first.stop(SIGKILL), 128 + SIGKILL);
    EXPECT_EQ(first.log().find("): verified"), std::string::npos) << "killed before its outcome";

    ServerProcess second(dir_, flags);
    ASSERT_TRUE(second.started()) << second.log();
    ASSERT_TRUE(logShows(second, "replay of " + run.user + " (" + std::to_string(run.best) + "): verified"))
        << second.log();
    EXPECT_EQ(clusterQuery(dir_, "SELECT state FROM replays"), std::vector<std::string>{"verified"});
    HttpAnswer board = second.post(formBody({{"method", "getleaderboard"}, {"game_id", "1"}}));
    EXPECT_EQ(board.member("nickname0"), run.user);
    EXPECT_EQ(second.stop(SIGTERM), 0);
}

}  // namespace
}  // namespace gv::test
