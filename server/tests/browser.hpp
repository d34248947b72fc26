// Headless Chromium for the browser tests, driven over its DevTools pipe: the browser process,
// the DevTools messages, one tab's page, its input and its screenshots.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "test_process.hpp"

namespace gv::test {

using nlohmann::json;

inline constexpr auto kBrowserWait = std::chrono::seconds(15);

inline std::string chromiumBinary() {
    const char* given = std::getenv("GRAVANTA_CHROMIUM");
    return given && *given ? given : "/usr/bin/chromium";
}

// Decodes standard base64 (the screenshot's PNG).
inline std::string fromBase64(const std::string& text) {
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
inline std::string sandboxRefusal(const std::string& logPath) {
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
    /// Reloads the page and waits for its load.
    bool reload() {
        b_.forgetEvents();
        json r = b_.call("Page.reload", json::object(), session_);
        return !r.contains("error") && b_.waitFor("Page.loadEventFired", session_);
    }
    /// The value of an expression that may be a promise, once it settles.
    json evalAwait(const std::string& expression) {
        json r = b_.call("Runtime.evaluate", {{"expression", expression}, {"returnByValue", true}, {"awaitPromise", true}},
                         session_);
        if (r.contains("exceptionDetails")) return {{"exception", r["exceptionDetails"]}};
        return r.contains("result") ? r["result"].value("value", json()) : json();
    }
    /// Runs a script in every document the tab opens from now on, before the page's own.
    void beforeEachPage(const std::string& source) {
        b_.call("Page.addScriptToEvaluateOnNewDocument", {{"source", source}}, session_);
    }
    /// A phone's screen: `w` x `h` CSS pixels, a mobile viewport, touch for input.
    void phone(int w, int h, double scale) {
        b_.call("Emulation.setDeviceMetricsOverride",
                {{"width", w}, {"height", h}, {"deviceScaleFactor", scale}, {"mobile", true}}, session_);
        b_.call("Emulation.setTouchEmulationEnabled", {{"enabled", true}, {"maxTouchPoints", 5}}, session_);
    }
    /// One touch event of one finger at (x, y), CSS pixels ("touchStart", "touchMove", "touchEnd").
    void touch(const std::string& type, double x, double y) {
        json points = json::array();
        if (type != "touchEnd") points.push_back({{"x", x}, {"y", y}});
        b_.call("Input.dispatchTouchEvent", {{"type", type}, {"touchPoints", points}}, session_);
    }
    /// A key pressed and let go on the focused element (Enter, Escape).
    void key(const std::string& name, int code) {
        json key = {{"type", "keyDown"}, {"key", name}, {"code", name}, {"windowsVirtualKeyCode", code}};
        if (name == "Enter") key["text"] = "\r";
        b_.call("Input.dispatchKeyEvent", key, session_);
        key["type"] = "keyUp";
        key.erase("text");
        b_.call("Input.dispatchKeyEvent", key, session_);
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

}  // namespace gv::test
