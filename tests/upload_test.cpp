// tests/upload_test.cpp: a new best's replay goes to the service after its score report, as one
// form request whose replay pair unpacks to the kept file; it is kept until answered, sent again
// at the next launch, and its answer reaches none of the game's reply handling.
#include "app/upload.hpp"
#include "app/replay.hpp"
#include "engine/assets.hpp"
#include "engine/world.hpp"
#include "frame/globals.hpp"
#include "platform/headless/headless.hpp"
#include "tests/drive.hpp"
#include "tests/temp_dir.hpp"
#include <cmath>
#include <deque>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sodium.h>
#include <sstream>
#include <zlib.h>

namespace gv::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

/// A form body's pairs in their order, values decoded.
std::vector<std::pair<std::string, std::string>> formPairs(const std::string& body) {
    auto decode = [](const std::string& s) {
        std::string out;
        for (size_t i = 0; i < s.size(); ++i) {
            if (s[i] == '+') out += ' ';
            else if (s[i] == '%' && i + 2 < s.size()) {
                out += static_cast<char>(std::stoi(s.substr(i + 1, 2), nullptr, 16));
                i += 2;
            } else out += s[i];
        }
        return out;
    };
    std::vector<std::pair<std::string, std::string>> pairs;
    std::istringstream is(body);
    for (std::string item; std::getline(is, item, '&');) {
        const size_t eq = item.find('=');
        pairs.emplace_back(decode(item.substr(0, eq)), eq == std::string::npos ? "" : decode(item.substr(eq + 1)));
    }
    return pairs;
}

std::string valueOf(const std::vector<std::pair<std::string, std::string>>& pairs, const std::string& key) {
    for (const auto& [k, v] : pairs)
        if (k == key) return v;
    return "(none)";
}

/// base64, then zlib: the bytes the service gets back; "(bad)" when either step fails.
std::string unpack(const std::string& text) {
    std::string packed(text.size(), '\0');
    size_t n = 0;
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(packed.data()), packed.size(), text.c_str(), text.size(),
                          nullptr, &n, nullptr, sodium_base64_VARIANT_ORIGINAL) != 0)
        return "(bad)";
    std::string out(32u << 20, '\0');
    uLongf size = out.size();
    if (uncompress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(packed.data()), n) !=
        Z_OK)
        return "(bad)";
    out.resize(size);
    return out;
}

/// The requests' bodies of a run's `events` lines, in order, with the method of each.
std::vector<std::string> bodies(const DriverRun& r) {
    std::vector<std::string> out;
    for (const json& l : r.lines)
        if (l.contains("requests"))
            for (const json& q : l["requests"]) out.push_back(q["body"]);
    return out;
}
std::vector<std::string> methods(const DriverRun& r) {
    std::vector<std::string> out;
    for (const std::string& b : bodies(r)) out.push_back(valueOf(formPairs(b), "method"));
    return out;
}
int boxes(const DriverRun& r) {
    int n = 0;
    for (const json& l : r.lines)
        if (l.contains("dialogs")) n += static_cast<int>(l["dialogs"].size());
    return n;
}

/// From the arcade: the logo shot, a crate, rows of zombies shot in combos, then no more shots
/// until the game is over; `events` after it.
std::string runToANewBest() {
    std::ostringstream s;
    auto shoot = [&](double dx, double dy) {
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
    s << "events\nframes 2400\nevents\ndump\n";
    return s.str();
}

class Uploads : public ::testing::Test {
protected:
    TempDir dir;
    fs::path data() const { return dir.path / "data"; }
    fs::path kept() const { return data() / app::kBestReplayFile; }
    fs::path claim() const { return data() / app::kBestClaimFile; }
    DriverRun launch(const std::string& script, const std::string& more = "") {
        return drive(script, "--room roomArcade --data-dir " + data().string() + " " + more);
    }
};

TEST_F(Uploads, ANewBestsReplayFollowsItsScoreReportAndUnpacksToTheKeptFile) {
    const DriverRun run = launch(runToANewBest(), "--record " + (dir.path / "launch.gvr").string());
    ASSERT_EQ(run.status, 0) << run.err;
    const double best = run.lines.back()["globals"]["bestscore"].get<double>();
    ASSERT_GT(best, 0);
    const std::vector<std::string> over = methods(run);
    ASSERT_GE(over.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(over.end() - 4, over.end()),
              (std::vector<std::string>{"sendscore", "getscore", "getleaderboard", "sendreplay"}))
        << "sent after the three of a new best, in the frame after theirs";

    const auto sent = formPairs(bodies(run).back());
    const auto report = formPairs(bodies(run)[bodies(run).size() - 4]);
    std::vector<std::string> keys;
    for (const auto& p : sent) keys.push_back(p.first);
    EXPECT_EQ(keys, (std::vector<std::string>{"method", "game_id", "username", "token", "score", "replay", "guestkey"}));
    EXPECT_EQ(valueOf(sent, "game_id"), "1");
    EXPECT_EQ(valueOf(sent, "username"), run.lines.back()["globals"]["username"]);
    EXPECT_EQ(valueOf(sent, "token"), "nomad") << "a guest, as its score report says";
    EXPECT_EQ(valueOf(sent, "score"), std::to_string(std::llround(best)));
    EXPECT_EQ(valueOf(sent, "guestkey"), valueOf(report, "guestkey"));
    EXPECT_EQ(valueOf(sent, "guestkey").size(), 64u);
    ASSERT_TRUE(fs::exists(kept())) << "no answer yet: the replay stays";
    EXPECT_EQ(unpack(valueOf(sent, "replay")), bytesOf(kept()));
    EXPECT_EQ(boxes(run), 0);
    const std::string bytes = bytesOf(kept());

    // The next launch sends it once, after its start-up requests; the answer is taken apart from
    // the game's: the rank it carries is not the game's, and nothing shows.
    const DriverRun next = launch("events\nframes 5\nevents\n"
                                  "reply 200 {\"replay\": \"queued\", \"position\": \"1\"}\nframes 2\nevents\ndump\n");
    ASSERT_EQ(next.status, 0) << next.err;
    EXPECT_EQ(methods(next), (std::vector<std::string>{"getscore", "sendreplay"}));
    EXPECT_EQ(unpack(valueOf(formPairs(bodies(next).back()), "replay")), bytes);
    EXPECT_NE(next.lines.back()["globals"]["position"], "1") << "the upload's answer reached the reply handling";
    EXPECT_EQ(boxes(next), 0);
    EXPECT_FALSE(fs::exists(kept())) << "answered: the kept replay is gone";
    EXPECT_FALSE(fs::exists(claim()));
    EXPECT_NE(next.err.find("sendreplay: queued"), std::string::npos) << next.err;

    const DriverRun third = launch("events\nframes 5\nevents\n");
    EXPECT_EQ(methods(third), (std::vector<std::string>{"getscore"})) << "nothing left to send";
}

TEST_F(Uploads, ABestMadeOfflineIsKeptAndSentByTheNextLaunchOnline) {
    const DriverRun run = launch(runToANewBest(), "--network off --record " + (dir.path / "launch.gvr").string());
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_GT(run.lines.back()["globals"]["bestscore"].get<double>(), 0);
    EXPECT_TRUE(methods(run).empty()) << "offline nothing goes out";
    ASSERT_TRUE(fs::exists(kept()));
    const std::string bytes = bytesOf(kept());

    // still offline: kept again
    EXPECT_TRUE(methods(launch("frames 5\nevents\n", "--network off")).empty());
    ASSERT_TRUE(fs::exists(kept()));

    const DriverRun next = launch("frames 5\nevents\n");
    ASSERT_EQ(methods(next), (std::vector<std::string>{"getscore", "sendreplay"}));
    const auto sent = formPairs(bodies(next).back());
    EXPECT_EQ(valueOf(sent, "score"), std::to_string(std::llround(run.lines.back()["globals"]["bestscore"].get<double>())))
        << "the best it claimed when it was kept";
    EXPECT_EQ(unpack(valueOf(sent, "replay")), bytes);
}

/// A live HTTP client of the test's own: ids as a real one gives them, answers when told.
class TestHttp final : public Http {
public:
    std::vector<std::pair<long, std::string>> posted;
    std::vector<HttpReply> due;
    long post(const std::string&, const std::string& body, int) override {
        posted.emplace_back(next_, body);
        return next_++;
    }
    std::vector<HttpReply> pollReplies() override { return std::exchange(due, {}); }

private:
    long next_ = 41;
};

// What each answer does to the kept replay: a failure keeps it for the next launch, an answer of
// the service (whichever) ends it. The game's own replies pass through untouched either way.
TEST(UploadAnswers, AFailureKeepsTheReplayAnAnswerEndsItAndTheGameSeesNeither) {
    struct Case {
        const char* name;
        int status;
        const char* body;
        bool keptAfter;
    };
    const Case cases[] = {
        {"no answer in time (the client's failure)", -1, "", true},
        {"a server fault", 503, "<html>busy</html>", true},
        {"a gateway's fault", 502, "", true},
        {"too many for now", 429, R"({"replay":"refused","reason":"rate: too many reports"})", true},
        {"queued", 200, R"({"replay":"queued"})", false},
        {"refused", 200, R"({"replay":"refused","reason":"another score"})", false},
        {"over the body limit", 413, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        HeadlessPlatform backend;
        TestHttp http;
        backend.live = &http;
        backend.disk.setDir(dir.path.string());
        app::AsidePlatform platform(backend);
        World world(platform, gameDef());
        world.start("roomArcade");
        std::ofstream(dir.path / app::kBestReplayFile, std::ios::binary) << "GVREPLAY not a whole one";
        std::ofstream(dir.path / app::kBestClaimFile) << json{{"username", global().username}, {"score", 120}}.dump();

        app::ReplayUploads uploads(platform, dir.path.string());
        uploads.atLaunch();
        ASSERT_FALSE(http.posted.empty());
        const long id = http.posted.back().first;
        EXPECT_EQ(valueOf(formPairs(http.posted.back().second), "score"), "120");
        EXPECT_EQ(unpack(valueOf(formPairs(http.posted.back().second), "replay")), "GVREPLAY not a whole one");

        http.due = {{id - 1, 200, R"({"score":"7"})"}, {id, c.status, c.body}};
        const std::vector<HttpReply> game = platform.http().pollReplies();
        ASSERT_EQ(game.size(), 1u) << "only the game's own reply reaches the game";
        EXPECT_EQ(game[0].id, id - 1);
        uploads.betweenFrames();
        EXPECT_EQ(fs::exists(dir.path / app::kBestReplayFile), c.keptAfter);
        EXPECT_EQ(fs::exists(dir.path / app::kBestClaimFile), c.keptAfter);
    }
}

// A kept replay of another name is not sent under this one (the service would refuse it, and its
// own token is gone); a newer best kept while an upload waits is not ended by the older answer.
TEST(UploadAnswers, AnotherNamesReplayIsDroppedAndAnOlderAnswerLeavesANewerReplay) {
    TempDir dir;
    HeadlessPlatform backend;
    TestHttp http;
    backend.live = &http;
    backend.disk.setDir(dir.path.string());
    app::AsidePlatform platform(backend);
    World world(platform, gameDef());
    world.start("roomArcade");
    const size_t before = http.posted.size();
    std::ofstream(dir.path / app::kBestReplayFile, std::ios::binary) << "old";
    std::ofstream(dir.path / app::kBestClaimFile) << json{{"username", "someone_else"}, {"score", 90}}.dump();
    app::ReplayUploads uploads(platform, dir.path.string());
    uploads.atLaunch();
    EXPECT_EQ(http.posted.size(), before) << "nothing sent";
    EXPECT_FALSE(fs::exists(dir.path / app::kBestReplayFile));

    std::ofstream(dir.path / app::kBestReplayFile, std::ios::binary) << "first";
    uploads.kept(100);
    const long first = http.posted.back().first;
    std::ofstream(dir.path / app::kBestReplayFile, std::ios::binary) << "second";
    uploads.kept(200);
    http.due = {{first, 200, R"({"replay":"queued"})"}};
    EXPECT_TRUE(platform.http().pollReplies().empty());
    uploads.betweenFrames();
    EXPECT_EQ(bytesOf(dir.path / app::kBestReplayFile), "second") << "the newer best waits for its own answer";
    http.due = {{http.posted.back().first, 200, R"({"replay":"queued"})"}};
    platform.http().pollReplies();
    uploads.betweenFrames();
    EXPECT_FALSE(fs::exists(dir.path / app::kBestReplayFile));
}

}  // namespace
}  // namespace gv::test

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    gv::assets().load(GRAVANTA_ASSET_DIR);
    return RUN_ALL_TESTS();
}
