// The public leaderboard page in a real browser: headless Chromium, driven over its DevTools
// pipe, loads the page from a server seeded with players, reads the rows, types a search, and
// takes a screenshot. Handles the browser process and the DevTools messages.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "service_fixture.hpp"
#include "test_process.hpp"

namespace gv::test {
namespace {

using nlohmann::json;

constexpr auto kBrowserWait = std::chrono::seconds(15);

std::string chromiumBinary() {
    const char* given = std::getenv("GRAVANTA_CHROMIUM");
    return given && *given ? given : "/usr/bin/chromium";
}

// Decodes standard base64 (the screenshot's PNG).
std::string fromBase64(const std::string& text) {
    auto value = [](char c) -> int {
        if (c >= 'A' && c <= 'Z') return c - 'A';
        if (c >= 'a' && c <= 'z') return c - 'a' + 26;
        if (c >= '0' && c <= '9') return c - '0' + 52;
        if (c == '+') return 62;
        if (c == '/') return 63;
        return -1;
    };
    std::string out;
    int bits = 0;
    unsigned buffer = 0;
    for (char c : text) {
        int v = value(c);
        if (v < 0) continue;
        buffer = (buffer << 6) | static_cast<unsigned>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>((buffer >> bits) & 0xff);
        }
    }
    return out;
}

// The line of Chromium's log that says its sandbox could not start, or "" when it says no such
// thing. A normal user's Chromium sandboxes itself in new user namespaces, which a chroot or a
// container may refuse; only then is the page test skipped, with that line for the reason,
// rather than turning the sandbox off for everyone.
std::string sandboxRefusal(const std::string& logPath) {
    std::ifstream in(logPath);
    for (std::string line; std::getline(in, line);) {
        if (line.find("No usable sandbox") != std::string::npos ||
            line.find("Failed to move to new namespace") != std::string::npos) {
            return line;
        }
    }
    return "";
}

// Headless Chromium with its DevTools protocol on a pipe (fd 3 in, fd 4 out, messages ended by
// a NUL byte): nothing listens on a port, and the browser ends with the test.
class Browser {
public:
    Browser(const std::string& profileDir, const std::string& logPath) {
        int toBrowser[2];
        int fromBrowser[2];
        if (pipe(toBrowser) != 0 || pipe(fromBrowser) != 0) return;
        std::vector<std::string> args = {chromiumBinary(), "--headless", "--disable-gpu", "--disable-quic",
                                         "--no-first-run", "--disable-background-networking",
                                         "--disable-component-update", "--disable-sync", "--hide-scrollbars",
                                         "--force-device-scale-factor=1", "--window-size=900,1100",
                                         "--user-data-dir=" + profileDir, "--remote-debugging-pipe"};
        if (geteuid() == 0) args.push_back("--no-sandbox");  // Chromium's sandbox refuses root
        args.push_back("about:blank");
        const pid_t test = getpid();
        pid_ = fork();
        if (pid_ == 0) {
            endWithTest(test, SIGKILL);
            int log = open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            int in = dup(toBrowser[0]);
            int out = dup(fromBrowser[1]);
            dup2(in, 3);
            dup2(out, 4);
            if (log >= 0) {
                dup2(log, 1);
                dup2(log, 2);
            }
            for (int fd = 5; fd < 1024; ++fd) close(fd);
            // Chromium keeps its crash reports and caches under the XDG folders whatever the
            // profile: put them in the test's directory, not in the home of whoever runs the tests.
            setenv("XDG_CONFIG_HOME", profileDir.c_str(), 1);
            setenv("XDG_CACHE_HOME", profileDir.c_str(), 1);
            std::vector<char*> argv;
            for (std::string& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
        close(toBrowser[0]);
        close(fromBrowser[1]);
        to_ = toBrowser[1];
        from_ = fromBrowser[0];
    }
    ~Browser() {
        if (pid_ > 0) {
            send("Browser.close", json::object(), "");
            for (int i = 0; i < 50 && waitpid(pid_, nullptr, WNOHANG) == 0; ++i) usleep(20'000);
            if (waitpid(pid_, nullptr, WNOHANG) == 0) {
                kill(pid_, SIGKILL);
                waitpid(pid_, nullptr, 0);
            }
        }
        if (to_ >= 0) close(to_);
        if (from_ >= 0) close(from_);
    }

    /// Calls a DevTools method and waits for its result; an "error" member when it failed.
    json call(const std::string& method, json params = json::object(), const std::string& session = "") {
        int id = send(method, std::move(params), session);
        for (;;) {
            json m = next();
            if (m.is_null()) return {{"error", "no answer to " + method}};
            if (m.value("id", -1) == id) return m.contains("error") ? json{{"error", m["error"]}} : m["result"];
            events_.push_back(std::move(m));
        }
    }
    /// Waits for an event of this session (those seen already count).
    bool waitFor(const std::string& method, const std::string& session) {
        for (;;) {
            for (auto it = events_.begin(); it != events_.end(); ++it) {
                if ((*it).value("method", "") == method && (*it).value("sessionId", "") == session) {
                    events_.erase(events_.begin(), it + 1);
                    return true;
                }
            }
            json m = next();
            if (m.is_null()) return false;
            events_.push_back(std::move(m));
        }
    }
    void forgetEvents() { events_.clear(); }

private:
    int send(const std::string& method, json params, const std::string& session) {
        json m = {{"id", ++lastId_}, {"method", method}, {"params", std::move(params)}};
        if (!session.empty()) m["sessionId"] = session;
        std::string text = m.dump();
        text += '\0';
        for (std::size_t off = 0; off < text.size();) {
            ssize_t n = write(to_, text.data() + off, text.size() - off);
            if (n <= 0) break;
            off += static_cast<std::size_t>(n);
        }
        return lastId_;
    }
    // The next message, or null when the browser is silent past the wait or gone.
    json next() {
        auto deadline = std::chrono::steady_clock::now() + kBrowserWait;
        for (;;) {
            std::size_t end = buffer_.find('\0');
            if (end != std::string::npos) {
                json m = json::parse(buffer_.substr(0, end), nullptr, false);
                buffer_.erase(0, end + 1);
                return m.is_discarded() ? json::object() : m;
            }
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return nullptr;
            pollfd p{from_, POLLIN, 0};
            if (poll(&p, 1, static_cast<int>(left.count())) <= 0) return nullptr;
            char chunk[65536];
            ssize_t n = read(from_, chunk, sizeof chunk);
            if (n <= 0) return nullptr;
            buffer_.append(chunk, static_cast<std::size_t>(n));
        }
    }

    int pid_ = -1;
    int to_ = -1;
    int from_ = -1;
    int lastId_ = 0;
    std::string buffer_;
    std::deque<json> events_;
};

// A page in the browser, attached to one tab.
class Tab {
public:
    explicit Tab(Browser& b) : b_(b) {
        json target = b_.call("Target.createTarget", {{"url", "about:blank"}});
        json attached = b_.call("Target.attachToTarget", {{"targetId", target.value("targetId", "")}, {"flatten", true}});
        session_ = attached.value("sessionId", "");
        b_.call("Page.enable", json::object(), session_);
    }
    bool ok() const { return !session_.empty(); }
    bool open(const std::string& url) {
        b_.forgetEvents();
        json r = b_.call("Page.navigate", {{"url", url}}, session_);
        return !r.contains("error") && b_.waitFor("Page.loadEventFired", session_);
    }
    /// The value of a JavaScript expression, as JSON.
    json eval(const std::string& expression) {
        json r = b_.call("Runtime.evaluate", {{"expression", expression}, {"returnByValue", true}}, session_);
        if (r.contains("exceptionDetails")) return {{"exception", r["exceptionDetails"]}};
        return r.contains("result") ? r["result"].value("value", json()) : json();
    }
    /// Types text into the focused element, as a keyboard would.
    void type(const std::string& text) { b_.call("Input.insertText", {{"text", text}}, session_); }
    /// Presses Enter and waits for the page it leads to.
    bool pressEnterAndWait() {
        b_.forgetEvents();
        json key = {{"type", "keyDown"}, {"key", "Enter"}, {"code", "Enter"}, {"windowsVirtualKeyCode", 13}, {"text", "\r"}};
        b_.call("Input.dispatchKeyEvent", key, session_);
        key["type"] = "keyUp";
        key.erase("text");
        b_.call("Input.dispatchKeyEvent", key, session_);
        return b_.waitFor("Page.loadEventFired", session_);
    }
    /// A PNG of the viewport.
    std::string screenshot() {
        json r = b_.call("Page.captureScreenshot", {{"format", "png"}}, session_);
        return fromBase64(r.value("data", ""));
    }

private:
    Browser& b_;
    std::string session_;
};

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
