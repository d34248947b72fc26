// tests/online_live_test.cpp: the online client against a real gravanta-server on
// loopback, through the headless driver with --http live: a first launch as a
// guest, a new best the service ranks, a registration through the dialogs, a
// relaunch that logs in with the stored account, a wrong password, the dialog
// login and re-login, a logout, and a service killed mid-run.
#include "engine/assets.hpp"
#include "engine/kvfile.hpp"
#include "engine/world.hpp"
#include "online/zul_identity.hpp"
#include "platform/headless/headless.hpp"
#include "platform/curl/curl_http.hpp"
#include "tests/drive.hpp"
#include "tests/live_service.hpp"
#include <algorithm>
#include <chrono>
#include <csignal>
#include <httplib.h>
#include <mutex>
#include <gtest/gtest.h>
#include <regex>
#include <thread>

namespace gv::test {
namespace {

/// What one launch printed, by the command that printed it.
struct Launch {
    DriverRun run;
    nlohmann::json dump, events, file;
};

class OnlineLive : public LiveService<::testing::TestWithParam<double>> {
protected:
    double fps() const { return GetParam(); }
    /// Game time for a reply of the loopback service to arrive, with room to spare on a busy
    /// machine: the frames sleep in real time, and every reply window here is 3 seconds or more.
    static constexpr double kSettle = 1.5;
    std::string settle() const { return wait(kSettle); }
    /// Frames for `seconds` of game time at this rate.
    std::string wait(double seconds) const { return "frames " + std::to_string(static_cast<int>(seconds * fps())) + "\n"; }

    /// One launch of the game on the shared working directory; `script` runs after game start
    /// and is followed by dump, events, `file zul.dat` and then `extra`, one printed line each.
    Launch launch(const std::string& script, const std::string& extra = "", size_t extraLines = 0) {
        Launch l;
        l.run = drive(script + "dump\nevents\nfile zul.dat\n" + extra,
                      "--room roomArcade --http live --endpoint " + endpoint + " --data-dir " + gameDir +
                          " --fps " + std::to_string(fps()));
        EXPECT_EQ(l.run.status, 0) << l.run.err;
        EXPECT_EQ(l.run.lines.size(), 3u + extraLines) << l.run.err;
        if (l.run.lines.size() >= 3) {
            l.dump = l.run.lines[0];
            l.events = l.run.lines[1];
            l.file = l.run.lines[2];
        }
        return l;
    }
    static std::vector<std::string> methods(const nlohmann::json& events) {
        std::vector<std::string> out;
        for (const auto& r : events["requests"]) {
            const std::string body = r["body"];
            out.push_back(body.substr(7, body.find('&') - 7));
        }
        return out;
    }
    static std::vector<std::string> messages(const nlohmann::json& events) {
        return events["messages"].get<std::vector<std::string>>();
    }
    /// The service's top ten as (name, score) pairs, asked directly.
    std::vector<std::pair<std::string, std::string>> leaderboard() const {
        HttpAnswer a = server->post("method=getleaderboard&game_id=1");
        std::vector<std::pair<std::string, std::string>> rows;
        const int n = std::stoi(a.member("size"));
        for (int i = 0; i < n; ++i)
            rows.emplace_back(a.member("nickname" + std::to_string(i)), a.member("score" + std::to_string(i)));
        return rows;
    }
};

TEST_P(OnlineLive, GuestBestRegistrationReloginWrongPasswordAndLogout) {
    // First launch: a guest is made and written, only the score request goes out, and a run
    // with a new best is reported: sendscore, getscore, getleaderboard in one frame.
    Launch first = launch(settle() + "set global.score 4321\ncreate objGameOver 320 0\n" + settle());
    ASSERT_FALSE(first.dump.is_null());
    const std::string guest = first.dump["globals"]["username"];
    EXPECT_TRUE(std::regex_match(guest, std::regex("guest140523[a-f][0-9][g-l][0-9][m-r][0-9][stuvwz][0-9]"))) << guest;
    EXPECT_EQ(methods(first.events), (std::vector<std::string>{"getscore", "sendscore", "getscore", "getleaderboard"}));
    EXPECT_EQ(first.dump["globals"]["login"], 1);
    EXPECT_EQ(first.dump["globals"]["bestscore"], 4321);
    EXPECT_EQ(first.dump["globals"]["position"], "1") << "the service's rank, as its text";
    EXPECT_EQ(first.file["username"], guest);
    EXPECT_EQ(first.file["token"], kGuestMarker);
    EXPECT_TRUE(messages(first.events).empty());
    EXPECT_EQ(leaderboard(), (std::vector<std::pair<std::string, std::string>>{{guest, "4321"}}))
        << "the service ranks the new best";

    // Registration through the two dialogs: the service makes the password, shown once.
    Launch reg = launch(settle() + "create obj_zul_register 0 0\nanswer 1 ok tester1\nframes 1\n"
                        "answer 2 ok tester1@example.org\n" + settle());
    // The token's score request asks for the guest name, whose best has moved to the account, so
    // the sync reports the local best under the new name: sendscore and getleaderboard follow.
    EXPECT_EQ(methods(reg.events),
              (std::vector<std::string>{"getscore", "register", "getscore", "sendscore", "getleaderboard"}));
    const std::string resent = reg.events["requests"][3]["body"];
    EXPECT_NE(resent.find("username=tester1&"), std::string::npos) << resent;
    EXPECT_NE(resent.find("&score=4321&"), std::string::npos) << resent;
    EXPECT_EQ(reg.dump["globals"]["username"], "tester1");
    EXPECT_EQ(reg.dump["globals"]["status"], "register");
    EXPECT_NE(reg.dump["globals"]["token"], kGuestMarker);
    ASSERT_EQ(messages(reg.events).size(), 1u) << reg.events.dump();
    std::smatch m;
    const std::string shown = messages(reg.events)[0];
    ASSERT_TRUE(std::regex_search(shown, m, std::regex("password is ([A-Za-z0-9]+)"))) << shown;
    const std::string password = m[1];
    EXPECT_EQ(reg.file["username"], "tester1");
    EXPECT_EQ(reg.file["password"], password);
    EXPECT_EQ(reg.file["deviceid"], first.file["deviceid"]) << "an account keeps the guest's device id";
    for (const auto& line : reg.events["log"]) EXPECT_EQ(line.get<std::string>().find(password), std::string::npos);
    EXPECT_EQ(reg.run.err.find(password), std::string::npos) << "no debug line carries the password";
    EXPECT_EQ(leaderboard(), (std::vector<std::pair<std::string, std::string>>{{"tester1", "4321"}}))
        << "the guest's best moved to the account";

    // Relaunch: the stored account logs in at start-up; a wrong password in the login dialog shows
    // the error text; the right one and the re-login work.
    Launch again = launch(settle() + "create obj_zul_login 0 0\nanswer 1 ok tester1 wrongpass\n" + settle() +
                          "create obj_zul_login 0 0\nanswer 3 ok tester1 " + password + "\n" + settle() +
                          "create obj_zul_relogin 0 0\nanswer 4 ok " + password + "\n" + settle());
    const auto sent = methods(again.events);
    ASSERT_GE(sent.size(), 2u);
    EXPECT_EQ(std::vector<std::string>(sent.begin(), sent.begin() + 2), (std::vector<std::string>{"getscore", "login"}));
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "login"), 4) << "start-up, wrong, right, re-login";
    EXPECT_EQ(messages(again.events), std::vector<std::string>{"TALVIRA Account#Username/Password wrong"});
    EXPECT_EQ(again.dump["globals"]["login"], 1);
    EXPECT_EQ(again.dump["globals"]["username"], "tester1");
    EXPECT_EQ(again.dump["globals"]["bestscore"], 4321) << "the service's score is synced back";
    EXPECT_EQ(again.file["password"], password) << "the typed password of the good login is kept";
    EXPECT_NE(again.file["token"], kGuestMarker);

    // Logout (the profile window's button calls it): a new guest, zero score, nothing sent.
    {
        assets().load(GRAVANTA_ASSET_DIR);
        HeadlessPlatform platform;
        CurlHttp http;
        platform.live = &http;
        platform.disk.setDir(gameDir);
        World world(platform);
        world.random().seed(7);  // a launch of its own: not the draws of the driver's seed 1
        world.setFps(fps());
        world.start("roomArcade");
        platform.take();
        zulLogout();
        EXPECT_TRUE(platform.take().requests.empty());
    }
    Launch after = launch(settle());
    const std::string newGuest = after.dump["globals"]["username"];
    EXPECT_EQ(newGuest.rfind("guest", 0), 0u);
    EXPECT_NE(newGuest, guest);
    EXPECT_EQ(after.dump["globals"]["bestscore"], 0);
    EXPECT_EQ(after.file["token"], kGuestMarker);
    EXPECT_NE(after.file["deviceid"], first.file["deviceid"]);
    EXPECT_EQ(methods(after.events), std::vector<std::string>{"getscore"});
}

TEST_P(OnlineLive, AServiceKilledMidRunCostsNothingButTheReport) {
    // The service answers the start-up score request, then dies while the run goes on.
    std::thread killer([this] {
        for (int i = 0; i < 200 && server->log().find("getscore") == std::string::npos; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        server->stop(SIGKILL);
    });
    Launch run = launch(wait(0.5) + "set global.score 900\n" + wait(2) + "create objGameOver 320 0\n" + wait(0.5),
                        "file gravsave.dat\n", 1);
    killer.join();
    EXPECT_EQ(methods(run.events), (std::vector<std::string>{"getscore", "sendscore", "getscore", "getleaderboard"}));
    const auto log = run.events["log"];
    EXPECT_EQ(std::count(log.begin(), log.end(), "sync score"), 1) << "the start-up reply came: " << log.dump();
    EXPECT_TRUE(messages(run.events).empty()) << "no service, no message";
    EXPECT_EQ(run.dump["globals"]["bestscore"], 900);
    ASSERT_EQ(run.run.lines.size(), 4u);
    EXPECT_EQ(run.run.lines[3]["hiscore"], 900) << "the best is saved locally";
    EXPECT_EQ(run.file["username"], run.dump["globals"]["username"]) << "the identity is kept";
}

INSTANTIATE_TEST_SUITE_P(Rates, OnlineLive, ::testing::Values(30.0, 60.0, 120.0),
                         [](const auto& info) { return "R" + std::to_string(static_cast<int>(info.param)); });


/// The service behind a proxy of the test's own, as a player meets it on a slow phone link: every
/// reply comes `delay` late, and the proxy says the client is at `address`, which the test
/// changes between launches as a phone changes networks.
class SlowMovingLink {
public:
    SlowMovingLink(int servicePort, std::chrono::milliseconds delay) : delay_(delay), service_("127.0.0.1", servicePort) {
        service_.set_read_timeout(30, 0);
        proxy_.Post("/zul.php", [this](const httplib::Request& req, httplib::Response& res) {
            std::string from;
            {
                std::lock_guard lock(m_);
                from = address_;
            }
            auto answer = service_.Post("/zul.php", {{"X-Real-IP", from}}, req.body, "application/x-www-form-urlencoded");
            std::this_thread::sleep_for(delay_);
            if (!answer) {
                res.status = 502;
                return;
            }
            res.status = answer->status;
            res.set_content(answer->body, "application/json");
        });
        port_ = proxy_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { proxy_.listen_after_bind(); });
        while (!proxy_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~SlowMovingLink() {
        proxy_.stop();
        thread_.join();
    }
    void moveTo(const std::string& address) {
        std::lock_guard lock(m_);
        address_ = address;
    }
    std::string endpoint() const { return "http://127.0.0.1:" + std::to_string(port_) + "/zul.php"; }

private:
    std::chrono::milliseconds delay_;
    httplib::Client service_;
    httplib::Server proxy_;
    std::thread thread_;
    std::mutex m_;
    std::string address_ = "198.51.100.7";
    int port_ = 0;
};

class OnlineLiveSlow : public OnlineLive {
protected:
    std::vector<std::string> serverFlags() const override { return {"--trust-proxy", "127.0.0.1"}; }
};

TEST_P(OnlineLiveSlow, ANewPlayerOnASlowMovingLinkEndsRegisteredWithItsPasswordAndBest) {
    SlowMovingLink link(server->port(), std::chrono::milliseconds(6000));
    endpoint = link.endpoint();
    // Replies come 6 s late: past every reply window (3 s for the score, 5 s for a registration).
    const std::string late = wait(7.5);

    // At home: the first launch makes a guest, which reaches a best.
    Launch home = launch(late + "set global.score 4321\ncreate objGameOver 320 0\n" + late);
    ASSERT_FALSE(home.dump.is_null());
    const std::string guest = home.dump["globals"]["username"];
    EXPECT_EQ(methods(home.events), (std::vector<std::string>{"getscore", "sendscore", "getscore", "getleaderboard"}));
    EXPECT_TRUE(messages(home.events).empty());
    EXPECT_EQ(leaderboard(), (std::vector<std::pair<std::string, std::string>>{{guest, "4321"}}));

    // On another network: a better run is taken from the new address, and the guest registers.
    link.moveTo("203.0.113.40");
    Launch away = launch(late + "set global.score 5000\ncreate objGameOver 320 0\n" + late +
                         "create obj_zul_register 0 0\nanswer 1 ok tester1\nframes 1\n"
                         "answer 2 ok tester1@example.org\n" + late + wait(4),
                         "", 0);
    EXPECT_EQ(away.dump["globals"]["username"], "tester1");
    EXPECT_NE(away.dump["globals"]["token"], kGuestMarker);
    EXPECT_EQ(away.dump["globals"]["bestscore"], 5000);
    const auto shown = messages(away.events);
    ASSERT_EQ(shown.size(), 1u) << "the password once, and no error box: " << away.events.dump();
    std::smatch m;
    ASSERT_TRUE(std::regex_search(shown[0], m, std::regex("password is ([A-Za-z0-9]+)"))) << shown[0];
    EXPECT_EQ(away.file["username"], "tester1");
    EXPECT_EQ(away.file["password"], m[1].str());
    EXPECT_EQ(leaderboard(), (std::vector<std::pair<std::string, std::string>>{{"tester1", "5000"}}))
        << "the best of the new address reached the board and moved to the account";
}

INSTANTIATE_TEST_SUITE_P(Rates, OnlineLiveSlow, ::testing::Values(60.0),
                         [](const auto& info) { return "R" + std::to_string(static_cast<int>(info.param)); });

}  // namespace
}  // namespace gv::test
