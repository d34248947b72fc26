// The public leaderboard page in a real browser: headless Chromium, driven over its DevTools
// pipe (browser.hpp), loads the page from a server seeded with players, reads the rows, types a
// search, and takes a screenshot.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "browser.hpp"
#include "service_fixture.hpp"
#include "test_process.hpp"

namespace gv::test {
namespace {

using nlohmann::json;

// Every row of a table on the page, as [rank, name, score] texts, and the marked row's place.
const char* const kRowsOf = R"js(
(id) => {
  const table = document.getElementById(id);
  if (!table) return null;
  const rows = [...table.tBodies[0].rows];
  return { rows: rows.map(tr => [...tr.cells].map(td => td.textContent)),
           you: rows.findIndex(tr => tr.classList.contains('you')),
           elements: table.querySelectorAll('img, script, b').length };
})js";

TEST(ChromiumLog, NamesOnlyASandboxThatCannotStart) {
    struct Case {
        const char* log;
        const char* refusal;
    } cases[] = {
        {"[1:1:FATAL:zygote_host_impl_linux.cc(127)] No usable sandbox! Update your kernel\n",
         "[1:1:FATAL:zygote_host_impl_linux.cc(127)] No usable sandbox! Update your kernel"},
        {"warm up\nFailed to move to new namespace: PID namespaces supported, but failed: errno = 1\n",
         "Failed to move to new namespace: PID namespaces supported, but failed: errno = 1"},
        {"[1:1:ERROR:bus.cc(407)] Failed to connect to the bus\nSegmentation fault\n", ""},
        {"", ""},
    };
    std::string path = std::filesystem::temp_directory_path() / ("gv-chromium-" + std::to_string(getpid()) + ".log");
    for (const Case& c : cases) {
        std::ofstream(path) << c.log;
        EXPECT_EQ(sandboxRefusal(path), c.refusal) << c.log;
    }
    std::filesystem::remove(path);
}

class PageInBrowser : public ServiceTest {
protected:
    void SetUp() override {
        ServiceTest::SetUp();
        ASSERT_TRUE(std::filesystem::exists(chromiumBinary()))
            << chromiumBinary() << " is missing: bash scripts/setup installs Debian's chromium (or set GRAVANTA_CHROMIUM)";
    }
    json rows(Tab& tab, const std::string& table) {
        // Appended, not "(" + ...: GCC 12 at -O3 reports a false overlap in operator+'s prepend.
        std::string call = "(";
        call += kRowsOf;
        call += ")('" + table + "')";
        return tab.eval(call);
    }
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(server_->port()) + path; }
};

// A stored name that no registration would pass today, as old or imported data could hold.
const std::string kHostileName = "<img src=x onerror=\"document.title='owned'\">&<b>x</b><script>document.title='owned'</script>";

TEST_F(PageInBrowser, ShowsTheTopHundredAndFindsAPlayer) {
    // 120 guests, guest i scoring 100000 - 500 * (i / 2): pairs tie, so ranks go 1, 1, 3, 3, ...
    for (int i = 0; i < 120; ++i) ASSERT_EQ(sendGuest(guestName(i), 100000 - 500 * (i / 2)).status, 200);
    server_->stop(SIGTERM);
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open((dir_ + "/gravanta.db").c_str(), &db), SQLITE_OK);
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(db,
                           "INSERT INTO scores (game_id, player, score, reached_seq, os, updated_at) "
                           "VALUES (1, ?, 99500, 1000000, 6, 0)",
                           -1, &s, nullptr);
        sqlite3_bind_text(s, 1, kHostileName.c_str(), static_cast<int>(kHostileName.size()), SQLITE_TRANSIENT);
        EXPECT_EQ(sqlite3_step(s), SQLITE_DONE);
        sqlite3_finalize(s);
        sqlite3_close(db);
    }
    server_ = std::make_unique<ServerProcess>(dir_, serverFlags());
    ASSERT_TRUE(server_->started()) << server_->log();

    auto started = std::chrono::steady_clock::now();
    Browser browser(dir_ + "/chromium-profile", dir_ + "/chromium.log");
    Tab tab(browser);
    if (!tab.ok()) {
        std::string refusal = sandboxRefusal(dir_ + "/chromium.log");
        if (!refusal.empty()) GTEST_SKIP() << "Chromium's sandbox cannot start here: " << refusal;
    }
    ASSERT_TRUE(tab.ok()) << "no DevTools session; see " << dir_ << "/chromium.log";
    ASSERT_TRUE(tab.open(url("/")));

    EXPECT_EQ(tab.eval("document.title"), "Gravanta leaderboard");
    EXPECT_EQ(tab.eval("getComputedStyle(document.body).backgroundColor"), "rgb(20, 22, 31)") << "its own style sheet";
    json top = rows(tab, "top");
    ASSERT_TRUE(top.is_object()) << top.dump();
    ASSERT_EQ(top["rows"].size(), 100u);
    EXPECT_EQ(top["elements"], 0) << "a name's markup made elements";
    // Guests 0 and 1 share rank 1 at 100,000; the stored name ties guests 2 and 3 at 99,500 and
    // reached it last; then rank 6.
    const std::vector<std::vector<std::string>> head = {
        {"1", guestName(0), "100,000"}, {"1", guestName(1), "100,000"}, {"3", guestName(2), "99,500"},
        {"3", guestName(3), "99,500"},  {"3", kHostileName, "99,500"},  {"6", guestName(4), "99,000"},
    };
    for (std::size_t i = 0; i < head.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(top["rows"][i], json(head[i]));
    }
    EXPECT_EQ(top["rows"][99], json({"100", guestName(98), "75,500"}));
    EXPECT_EQ(tab.eval("document.querySelectorAll('img, script').length"), 0);
    EXPECT_EQ(tab.eval("document.title"), "Gravanta leaderboard") << "no script of the name ran";
    // Names are drawn so that look-alikes do not read as one: in a name cell's face "rn" and
    // "vv" are twice as wide as "m" and "w", and "I" and "l", "O" and "0" are other pictures.
    const char* const kLooks = R"js(
(() => {
  const style = getComputedStyle(document.querySelector('td.name'));
  const font = style.fontSize + ' ' + style.fontFamily;
  const c = document.createElement('canvas');
  c.width = 64; c.height = 40;
  const g = c.getContext('2d');
  g.font = font;
  const width = t => g.measureText(t).width;
  const picture = t => { g.clearRect(0, 0, 64, 40); g.fillText(t, 4, 30); return g.getImageData(0, 0, 64, 40).data.join(); };
  return { rn: width('rn') / width('m'), vv: width('vv') / width('w'),
           Il: picture('I') != picture('l'), O0: picture('O') != picture('0'), l1: picture('l') != picture('1') };
})())js";
    json looks = tab.eval(kLooks);
    ASSERT_TRUE(looks.is_object()) << looks.dump();
    EXPECT_GT(looks["rn"].get<double>(), 1.5) << looks.dump();
    EXPECT_GT(looks["vv"].get<double>(), 1.5) << looks.dump();
    EXPECT_EQ(looks["Il"], true);
    EXPECT_EQ(looks["O0"], true);
    EXPECT_EQ(looks["l1"], true);

    // The search: typed in any case, Enter, and the row with five above and five below.
    ASSERT_EQ(tab.eval("document.getElementById('name').focus(), document.activeElement.id"), "name");
    std::string typed = guestName(41);
    for (char& c : typed) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    tab.type(typed);
    ASSERT_TRUE(tab.pressEnterAndWait());
    EXPECT_EQ(tab.eval("location.pathname + location.search"), "/leaderboard?name=" + typed);
    json around = rows(tab, "around");
    ASSERT_TRUE(around.is_object()) << tab.eval("document.body.innerText").dump();
    ASSERT_EQ(around["rows"].size(), 11u);
    EXPECT_EQ(around["you"], 5);
    // 41 players score more: guests 0 to 39 and the stored name; guest 40 ties it, reached first.
    EXPECT_EQ(around["rows"][5], json({"42", guestName(41), "90,000"}));
    EXPECT_EQ(around["rows"][4], json({"42", guestName(40), "90,000"}));
    EXPECT_EQ(around["rows"][0], json({"38", guestName(36), "91,000"}));
    EXPECT_EQ(around["rows"][10], json({"48", guestName(46), "88,500"}));
    EXPECT_EQ(tab.eval("document.getElementById('not-found')"), json()) << "found, so no 'Not found'";
    EXPECT_EQ(tab.eval("document.querySelector('#around-title span.name').textContent"), guestName(41));
    EXPECT_EQ(tab.eval("getComputedStyle(document.querySelector('#around-title span.name')).fontFamily"),
              tab.eval("getComputedStyle(document.querySelector('td.name')).fontFamily"))
        << "the name in the heading is drawn as in the rows";
    EXPECT_EQ(rows(tab, "top")["rows"].size(), 100u) << "the top stays under the result";
    std::string shot = tab.screenshot();
    EXPECT_EQ(shot.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    std::string shotPath = std::string(GRAVANTA_SCREENSHOT_DIR) + "/leaderboard-page.png";
    std::ofstream(shotPath, std::ios::binary) << shot;
    std::printf("screenshot: %s\n", shotPath.c_str());

    // A name near the end has fewer rows below; one that no player holds is "Not found", and a
    // search full of markup comes back as text.
    ASSERT_TRUE(tab.open(url("/leaderboard?name=" + guestName(119))));
    around = rows(tab, "around");
    ASSERT_TRUE(around.is_object());
    EXPECT_EQ(around["rows"].size(), 6u);
    EXPECT_EQ(around["you"], 5);
    ASSERT_TRUE(tab.open(url("/")));
    tab.eval("document.getElementById('name').focus()");
    const std::string hostileSearch = "<script>document.title='owned'</script>\"'&";
    tab.type(hostileSearch);
    ASSERT_TRUE(tab.pressEnterAndWait());
    EXPECT_EQ(tab.eval("document.getElementById('not-found') && document.getElementById('not-found').textContent"), "Not found");
    EXPECT_EQ(tab.eval("document.querySelector('p.hint q').textContent"), hostileSearch);
    EXPECT_EQ(tab.eval("document.getElementById('name').value"), hostileSearch);
    EXPECT_EQ(tab.eval("document.querySelectorAll('script').length"), 0);
    EXPECT_EQ(tab.eval("document.title"), "Gravanta leaderboard");
    EXPECT_EQ(rows(tab, "around"), json()) << "no rows for a name nobody holds";
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::printf("browser part: %.2f s\n", seconds);
}

}  // namespace
}  // namespace gv::test
