// The game's browser build (scripts/web's build-web/) served by gravanta-server --web-root and
// played in headless Chromium on a phone's screen (390 x 844, touch): the splash runs, a drag
// on the slingshot hits the logo and starts a run, shots at the zombies raise the score, the
// best outlives a reload, and a registration through the page's text dialogs reaches the
// service. Skipped, saying why, when the web build has not been made (it is long, and not part
// of scripts/test).
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "browser.hpp"
#include "service_fixture.hpp"

namespace gv::test {
namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;

/// The slingshot's pivot in the arcade room, room units; a pull down from it shoots up.
constexpr double kPivotX = 320, kPivotY = 890;
/// How far a shot pulls the pouch back, room units.
constexpr double kPull = 160;

std::string webBuild() {
    const char* given = std::getenv("GRAVANTA_WEB_BUILD");
    return given && *given ? given : GRAVANTA_WEB_BUILD_DIR;
}

// Records every Content-Security-Policy refusal of the page, before the page's own scripts.
const char* const kWatchPolicy =
    "window.__refused = [];"
    "document.addEventListener('securitypolicyviolation', e => "
    "window.__refused.push(e.violatedDirective + ' ' + e.blockedURI));";

class PlayInBrowser : public ServiceTest {
protected:
    std::vector<std::string> serverFlags() const override {
        std::vector<std::string> f = liftedLimits();
        f.push_back("--web-root");
        f.push_back(webBuild());
        return f;
    }
    void SetUp() override {
        namespace fs = std::filesystem;
        if (!fs::exists(webBuild() + "/index.html") || !fs::exists(webBuild() + "/gravanta.wasm"))
            GTEST_SKIP() << "no web build in " << webBuild() << ": scripts/web makes it (not part of scripts/test)";
        ASSERT_TRUE(fs::exists(chromiumBinary())) << chromiumBinary() << " is missing: scripts/setup installs it";
        ServiceTest::SetUp();
    }
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(server_->port()) + path; }

    /// The game's state as the page reports it, with the entities of `kinds`; null before it runs.
    static json state(Tab& tab, const std::string& kinds = "") {
        return tab.eval("window.gravanta ? gravanta.state('" + kinds + "') : null");
    }
    /// Polls the state until `done` holds or `seconds` pass; the last state seen.
    static json waitFor(Tab& tab, double seconds, const std::function<bool(const json&)>& done,
                        const std::string& kinds = "") {
        const auto until = Clock::now() + std::chrono::duration<double>(seconds);
        json s;
        do {
            s = state(tab, kinds);
            if (s.is_object() && done(s)) return s;
            usleep(100'000);
        } while (Clock::now() < until);
        return s;
    }
    /// The first entity of `kind` in a state, or null.
    static json entity(const json& s, const std::string& kind) {
        for (const json& e : s["entities"])
            if (e["kind"] == kind) return e;
        return json();
    }
    /// Room units to the page's CSS pixels, through the game's own screen fit.
    static std::pair<double, double> onPage(const json& s, double x, double y) {
        const json& m = s["map"];
        return {m["ox"].get<double>() + m["sx"].get<double>() * x, m["oy"].get<double>() + m["sy"].get<double>() * y};
    }
    /// Waits until the game has run `n` more frames (a loaded machine runs fewer a second).
    static void frames(Tab& tab, long n) {
        const long from = state(tab)["frames"];
        waitFor(tab, 10, [&](const json& j) { return j["frames"].get<long>() >= from + n; });
    }
    static void tap(Tab& tab, const json& s, double x, double y) {
        auto [px, py] = onPage(s, x, y);
        tab.touch("touchStart", px, py);
        frames(tab, 3);  // a press and its release in one frame is no tap
        tab.touch("touchEnd", px, py);
        frames(tab, 3);
    }
    /// A drag from the pivot by (dx, dy), a frame a step, then let go.
    static void pull(Tab& tab, const json& s, double dx, double dy) {
        auto [x0, y0] = onPage(s, kPivotX, kPivotY);
        tab.touch("touchStart", x0, y0);
        frames(tab, 2);
        for (int k = 1; k <= 4; ++k) {
            auto [x, y] = onPage(s, kPivotX + dx * k / 4, kPivotY + dy * k / 4);
            tab.touch("touchMove", x, y);
            frames(tab, 1);
        }
        frames(tab, 2);
        tab.touch("touchEnd", 0, 0);
    }
    void shot(Tab& tab, const std::string& name) {
        const std::string path = std::string(GRAVANTA_SCREENSHOT_DIR) + "/" + name;
        std::ofstream(path, std::ios::binary) << tab.screenshot();
        std::printf("screenshot: %s\n", path.c_str());
    }
};

TEST_F(PlayInBrowser, APhonePlaysARunKeepsItsBestAndRegisters) {
    Browser browser(dir_ + "/chromium-profile", dir_ + "/chromium.log");
    Tab tab(browser);
    if (!tab.ok()) {
        std::string refusal = sandboxRefusal(dir_ + "/chromium.log");
        if (!refusal.empty()) GTEST_SKIP() << "Chromium's sandbox cannot start here: " << refusal;
    }
    ASSERT_TRUE(tab.ok()) << "no DevTools session; see " << dir_ << "/chromium.log";
    tab.phone(390, 844, 3);
    tab.beforeEachPage(kWatchPolicy);

    // The page at / links to the game; the game's files come with their types and gzip.
    ASSERT_TRUE(tab.open(url("/")));
    EXPECT_EQ(tab.eval("document.querySelector('a[href=\"/play/\"]') !== null"), true);
    ASSERT_TRUE(tab.open(url("/play/")));
    json headers = tab.evalAwait(
        "Promise.all(['gravanta.wasm', 'gravanta.js', ''].map(f => fetch(f, {cache: 'no-store'}).then(r => "
        "[r.headers.get('content-type'), r.headers.get('content-security-policy') !== null])))");
    ASSERT_TRUE(headers.is_array()) << headers.dump();
    EXPECT_EQ(headers[0][0], "application/wasm");
    EXPECT_EQ(headers[1][0], "text/javascript; charset=utf-8");
    EXPECT_EQ(headers[2][0], "text/html; charset=utf-8");
    EXPECT_EQ(headers[2][1], true) << "the page carries its Content-Security-Policy";

    // The splash runs on the whole viewport, then the arcade room.
    json s = waitFor(tab, 20, [](const json& j) { return j["frames"].get<long>() > 30; });
    ASSERT_TRUE(s.is_object()) << "the game never ran; see " << dir_ << "/chromium.log";
    EXPECT_EQ(s["room"], "roomLogo");
    ASSERT_GT(s["sprites"].get<int>(), 0) << "the page found no assets in its packed files";
    EXPECT_EQ(s["canvas"], json({{"w", 390}, {"h", 844}})) << "the canvas is the viewport";
    std::printf("navigation to first frame: %.0f ms\n", s["firstFrameMs"].get<double>());
    shot(tab, "play-splash.png");
    s = waitFor(tab, 20, [](const json& j) { return j["room"] == "roomArcade"; });
    ASSERT_EQ(s["room"], "roomArcade");
    const long arcadeAt = s["frames"];
    // The logo sinks in; then a pull straight down shoots the cat up at it, which starts a run.
    s = waitFor(tab, 10, [&](const json& j) { return j["frames"].get<long>() > arcadeAt + 150; });
    shot(tab, "play-home.png");
    EXPECT_FALSE(s["run"].get<bool>());
    pull(tab, s, 0, kPull);
    s = waitFor(tab, 5, [](const json& j) { return j["run"].get<bool>(); });
    ASSERT_TRUE(s["run"].get<bool>()) << "the drag on the slingshot did not start a run: " << s.dump();

    // Shots at the lowest zombie in the sky, a little above it for its fall, until one scores.
    const auto shooting = Clock::now();
    int shots = 0;
    while (s["score"].get<double>() <= 0 && Clock::now() - shooting < std::chrono::seconds(120)) {
        s = waitFor(tab, 3, [](const json& j) { return !j["zombies"].empty(); });
        if (s["zombies"].empty()) continue;
        json target;
        for (const json& z : s["zombies"])
            if (z[1].get<double>() < kPivotY - 200 && (target.is_null() || z[1].get<double>() > target[1].get<double>()))
                target = z;
        if (target.is_null()) continue;
        const double dx = target[0].get<double>() - kPivotX, dy = target[1].get<double>() - 60 - kPivotY;
        const double len = std::hypot(dx, dy);
        pull(tab, s, -dx / len * kPull, -dy / len * kPull);
        ++shots;
        const long shotAt = state(tab)["frames"];
        s = waitFor(tab, 10, [&](const json& j) { return j["score"].get<double>() > 0 || j["frames"].get<long>() > shotAt + 90; });
    }
    if (s["score"].get<double>() <= 0) shot(tab, "play-no-score.png");
    ASSERT_GT(s["score"].get<double>(), 0) << "no shot of " << shots << " scored in two minutes: " << s.dump();
    std::printf("the score rose after %d shots\n", shots);
    shot(tab, "play-run.png");

    // The browser's Back pauses; Home ends the run and keeps its best, copied to IndexedDB.
    tab.eval("history.back()");
    json home;
    s = waitFor(tab, 10, [&](const json& j) {
        // once it has come to rest: the menu's buttons slide in
        const json now = entity(j, "objHome");
        const bool still = !now.is_null() && now == home;
        home = now;
        return still;
    }, "objHome");
    ASSERT_FALSE(home.is_null()) << "Back did not open the pause menu";
    const int savesBefore = s["saves"];
    tap(tab, s, home["x"], home["y"]);
    s = waitFor(tab, 10, [&](const json& j) { return j["best"].get<double>() > 0 && j["saves"] > savesBefore && !j["saving"]; });
    if (s["best"].get<double>() <= 0) shot(tab, "play-no-best.png");
    const double best = s["best"];
    ASSERT_GT(best, 0) << s.dump();
    ASSERT_GT(s["saves"].get<int>(), savesBefore) << "the best was not copied to IndexedDB";
    ASSERT_TRUE(tab.reload());
    s = waitFor(tab, 20, [](const json& j) { return j["room"] == "roomArcade"; });
    EXPECT_EQ(s["best"], best) << "the reload lost the best";

    // Registration: the profile window, the privacy box, Register; each text dialog brings up an
    // input element with the focus, which takes the typing as a phone's keyboard would.
    s = waitFor(tab, 10, [&](const json& j) { return !entity(j, "objUser").is_null(); }, "objUser");
    usleep(1'500'000);  // the home buttons slide in
    s = state(tab, "objUser");
    tap(tab, s, entity(s, "objUser")["x"], entity(s, "objUser")["y"]);
    usleep(1'500'000);  // the window slides in
    s = state(tab, "chk_privacy,Button_Register");
    ASSERT_FALSE(entity(s, "chk_privacy").is_null()) << s.dump();
    tap(tab, s, entity(s, "chk_privacy")["x"], entity(s, "chk_privacy")["y"]);
    tap(tab, s, entity(s, "Button_Register")["x"], entity(s, "Button_Register")["y"]);
    const std::string name = "webplayer1";
    for (const std::string& answer : {name, name + "@example.org"}) {
        SCOPED_TRACE(answer);
        const auto until = Clock::now() + std::chrono::seconds(5);
        while (tab.eval("document.activeElement && document.activeElement.className") != "entry" && Clock::now() < until)
            usleep(100'000);
        ASSERT_EQ(tab.eval("document.activeElement.className"), "entry") << "no input element took the focus";
        if (answer == name) shot(tab, "play-register-dialog.png");
        tab.eval("document.activeElement.value = ''");
        tab.type(answer);
        tab.key("Enter", 13);
        usleep(300'000);
    }
    s = waitFor(tab, 10, [&](const json& j) { return j["username"] == name; });
    EXPECT_EQ(s["username"], name) << "the game did not take the registration";
    shot(tab, "play-registered.png");
    HttpAnswer again = registerAs(name, "other@example.org", "");
    EXPECT_EQ(again.member("error"), "unique_username") << "the service holds no account " << name << ": " << again.raw;

    EXPECT_EQ(tab.eval("window.__refused"), json::array()) << "the page needs what its policy refuses";
}

}  // namespace
}  // namespace gv::test
