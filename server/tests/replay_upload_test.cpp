// Replay uploads over HTTP against a real server: the body limit that only they may pass, what is
// stored, and the page's verified marks with their downloads. Handles no events.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <random>

#include "replay_upload.hpp"
#include "service_fixture.hpp"

namespace gv::test {
namespace {

class ReplayUpload : public ServiceTest {
protected:
    // No verifier plays here: what a verifier does is the flow test's and the end-to-end test's.
    std::vector<std::string> serverFlags() const override {
        auto flags = liftedLimits();
        flags.insert(flags.end(), {"--verifiers", "0"});
        return flags;
    }
    const std::string key = std::string(64, 'a');
};

/// Bytes that do not compress, so that an upload of them is as large as they are.
std::string noise(std::size_t n) {
    std::mt19937 draw(7);
    std::string out(n, '\0');
    for (char& c : out) c = static_cast<char>(draw() & 0xff);
    return out;
}

/// Sends `bytes` on a connection of its own and reads until the server closes it (at most 5 s).
std::string exchange(int port, const std::string& bytes) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<std::uint16_t>(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    timeval wait{5, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    std::string got;
    if (connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0 && send(fd, bytes.data(), bytes.size(), 0) > 0) {
        char buf[4096];
        for (ssize_t n; (n = recv(fd, buf, sizeof buf, 0)) > 0;) got.append(buf, static_cast<std::size_t>(n));
    }
    close(fd);
    return got;
}

TEST_F(ReplayUpload, OnlyAnUploadPassesTheSmallBodyLimitAndItUpToOneMebibyte) {
    const std::string alice = guestName(1);
    ASSERT_EQ(server_->post(formBody({{"method", "sendscore"}, {"game_id", "1"}, {"username", alice}, {"token", "nomad"},
                                      {"score", "500"}, {"os", "6"}, {"guestkey", key}}))
                  .status,
              200);
    // 200 KiB of replay: far over the 8 KiB every other request is held to.
    HttpAnswer big = server_->post(replayUploadBody(alice, "nomad", 500, noise(200 << 10), key));
    EXPECT_EQ(big.status, 200) << big.raw;
    EXPECT_EQ(big.raw, R"({"replay":"queued"})");

    // Over 1 MiB, refused with 413 as soon as its first bytes say it is an upload, and never with
    // an error the game would show.
    std::string refused = exchange(server_->port(), "POST /zul.php HTTP/1.1\r\nContent-Length: 1048577\r\n\r\n"
                                                    "method=sendreplay&game_id=1");
    EXPECT_EQ(refused.rfind("HTTP/1.1 413 ", 0), 0u) << refused;
    EXPECT_NE(refused.find(R"({"reason":"too large","replay":"refused"})"), std::string::npos) << refused;
    std::string atLimit = exchange(server_->port(), "POST /zul.php HTTP/1.1\r\nContent-Length: 1048576\r\nConnection: close\r\n\r\n" +
                                                        std::string("method=sendreplay&game_id=1&pad=") +
                                                        std::string((1 << 20) - 32, 'x'));
    EXPECT_EQ(atLimit.rfind("HTTP/1.1 400 ", 0), 0u) << "read whole, then refused for what it is: " << atLimit;
    EXPECT_NE(atLimit.find(R"("replay":"refused")"), std::string::npos) << atLimit;
    // Any other request stays under 8 KiB, even one that names the method later in its body.
    EXPECT_EQ(server_->post("method=getleaderboard&game_id=1&pad=" + std::string(9000, 'x')).status, 400);
    EXPECT_EQ(server_->post("game_id=1&method=sendreplay&pad=" + std::string(9000, 'x')).status, 400);
    EXPECT_EQ(leaderboard().member("size"), "1");
    EXPECT_EQ(server_->get("/replay/" + alice).status, 404) << "nothing is verified yet";
    ASSERT_EQ(server_->stop(SIGTERM), 0);
    EXPECT_EQ(storeSql(dir_, server_->dbPath(), "SELECT state FROM replays"), std::vector<std::string>{"pending"})
        << "kept for a verifier";
}

TEST_F(ReplayUpload, ThePageMarksVerifiedBestsAndLinksEachToItsReplay) {
    const std::string alice = guestName(1), bob = guestName(2);
    const std::string run = "GVR run of alice, as the game recorded it";
    ASSERT_EQ(server_->post(replayUploadBody(alice, "nomad", 500, run, key)).raw, R"({"replay":"queued"})");
    ASSERT_EQ(sendGuest(bob, 900).status, 200);
    // As a verifier leaves it: the upload verified, its score the verified best.
    ASSERT_EQ(server_->stop(SIGTERM), 0);
    EXPECT_EQ(storeSql(dir_, server_->dbPath(),
                       "UPDATE replays SET state = 'verified'; UPDATE scores SET verified_score = score, "
                       "verified_seq = 1000, verified_replay = (SELECT max(id) FROM replays) WHERE player = '" + alice + "'"),
              std::vector<std::string>{});

    for (const char* ranked : {"any", "verified"}) {
        SCOPED_TRACE(ranked);
        auto flags = serverFlags();
        flags.insert(flags.end(), {"--ranked", ranked});
        ServerProcess again(dir_, flags);
        ASSERT_TRUE(again.started()) << again.log();
        HttpAnswer page = again.get("/leaderboard");
        EXPECT_NE(page.raw.find("<a href=\"/replay/" + alice + "\""), std::string::npos) << page.raw;
        EXPECT_EQ(page.raw.find("/replay/" + bob), std::string::npos) << "bob's best has no verified run";
        HttpAnswer top = again.get("/api/top");
        ASSERT_TRUE(top.json.contains("rows")) << top.raw;
        const auto& rows = top.json["rows"];
        if (std::string(ranked) == "any") {
            ASSERT_EQ(rows.size(), 2u);
            EXPECT_EQ(rows[0].value("name", ""), bob);
            EXPECT_FALSE(rows[0].value("verified", true));
            EXPECT_TRUE(rows[1].value("verified", false));
        } else {
            ASSERT_EQ(rows.size(), 1u) << "only verified bests are ranked";
            EXPECT_EQ(rows[0].value("name", ""), alice);
        }
        HttpAnswer replay = again.get("/replay/" + alice);
        EXPECT_EQ(replay.status, 200);
        EXPECT_EQ(replay.raw, run) << "the decompressed bytes";
        EXPECT_EQ(again.get("/replay/" + bob).status, 404);
        EXPECT_EQ(again.get("/replay/%2E%2E%2Fgravanta.db").status, 404);
        EXPECT_EQ(again.stop(SIGTERM), 0);
    }
}

}  // namespace
}  // namespace gv::test
