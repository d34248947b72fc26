// The command line: listen forms, the default database path, refused values.
// Handles no events; environment variables are set per case and restored.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <optional>
#include <string>
#include <vector>

#include "app/options.hpp"

namespace gv {
namespace {

// Feeds argument lists to the option parser as a main function would and checks the resulting
// fields or the error text. Cases go through one helper that builds the argument array, while a
// scope guard changes the environment variables the default database path depends on and puts them
// back. The later tests read the usage text itself and try the flags found there, so the help and
// the parser cannot drift apart unnoticed.
std::optional<ServerOptions> parse(std::vector<std::string> args, std::string& error) {
    args.insert(args.begin(), "gravanta-server");
    std::vector<char*> argv;
    // The pointers lead into the strings of args, so they are collected after the insert above,
    // which may move those strings. They stay valid until this function returns.
    for (std::string& a : args) argv.push_back(a.data());
    return parseOptions(static_cast<int>(argv.size()), argv.data(), error);
}

// Sets an environment variable for one scope.
class ScopedEnv {
public:
    // The name is kept as a pointer, so it must outlive the guard; the string literals used below
    // do. A null value unsets the variable.
    ScopedEnv(const char* name, const char* value) : name_(name) {
        const char* old = getenv(name);
        // The old value is copied because the text getenv points to may change or go away with the
        // setenv or unsetenv that follows.
        if (old) old_ = old;
        if (value) setenv(name, value, 1); else unsetenv(name);
    }
    ~ScopedEnv() {
        // An empty optional means the variable did not exist, which is restored as unset and not
        // as an empty string.
        if (old_) setenv(name_, old_->c_str(), 1); else unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

TEST(Options, ListenForms) {
    struct Case { std::vector<std::string> args; const char* host; int port; };
    // Between them the cases cover no argument, the value as its own argument or after "=", port 0
    // taken as given, brackets stripped from an IPv6 host, and a repeated flag where the last one
    // wins.
    const Case cases[] = {
        {{}, "127.0.0.1", 8787},
        {{"--listen", "0.0.0.0:9000"}, "0.0.0.0", 9000},
        {{"--listen=127.0.0.1:0"}, "127.0.0.1", 0},
        {{"--listen", "[::1]:8787"}, "::1", 8787},
        {{"--listen", "localhost:1", "--listen", "127.0.0.1:2"}, "127.0.0.1", 2},
    };
    for (const Case& c : cases) {
        std::string error;
        auto o = parse(c.args, error);
        ASSERT_TRUE(o) << error;
        EXPECT_EQ(o->host, c.host);
        EXPECT_EQ(o->port, c.port);
    }
}

TEST(Options, DefaultDatabaseUnderTheUsersDataDirectory) {
    {
        ScopedEnv xdg("XDG_DATA_HOME", "/srv/data");
        std::string error;
        EXPECT_EQ(parse({}, error)->dbPath, "/srv/data/gravanta-server/gravanta.db");
        EXPECT_EQ(parse({"--db", "/x/y.db"}, error)->dbPath, "/x/y.db");
        EXPECT_EQ(parse({}, error)->webRoot, "") << "no browser build unless asked";
        EXPECT_EQ(parse({"--web-root", "/srv/build-web"}, error)->webRoot, "/srv/build-web");
    }
    {
        ScopedEnv xdg("XDG_DATA_HOME", nullptr);
        // With XDG_DATA_HOME unset, the path is built from HOME plus .local/share.
        ScopedEnv home("HOME", "/home/pat");
        EXPECT_EQ(defaultDatabasePath(), "/home/pat/.local/share/gravanta-server/gravanta.db");
    }
    {
        ScopedEnv xdg("XDG_DATA_HOME", "relative/dir");  // not absolute: ignored
        ScopedEnv home("HOME", "/home/pat");
        EXPECT_EQ(defaultDatabasePath(), "/home/pat/.local/share/gravanta-server/gravanta.db");
    }
}

TEST(Options, RefusedArguments) {
    const std::vector<std::string> bad[] = {
        {"--listen"}, {"--listen", "8787"}, {"--listen", ":8787"}, {"--listen", "host:70000"},
        {"--listen", "host:-1"}, {"--listen", "host:port"}, {"--db"}, {"--db", ""}, {"--threads", "0"},
        {"--web-root"}, {"--web-root", ""},
        {"--threads", "many"}, {"--auth-burst", "0"}, {"--auth-per-minute", "-5"}, {"--hash-parallel", "65"},
        {"--verbose"}, {"extra"}, {"--trust-proxy"}, {"--trust-proxy", "loopback"},
        {"--trust-proxy", "127.0.0.1,"}, {"--trust-proxy", "127.0.0.1/33"}, {"--trust-proxy", "::1/129"},
        {"--trust-proxy", "1234:"}, {"--trust-proxy", "127.1"}, {"--score-ceiling", "1000000000001"},
        {"--guest-new-per-hour", "0"}, {"--request-timeout-ms", "0"}, {"--max-connections-per-address", "0"},
        {"--client-tag"}, {"--client-tag", "127.1"}, {"--client-tag", "2001:db8::/64"},
        {"--guest-new-total-per-minute", "0"}, {"--account-reports-per-second", "-1"}, {"--auth-queue", "0"},
        {"--login-failures-burst", "0"},
    };
    for (const auto& args : bad) {
        SCOPED_TRACE(args[0] + (args.size() > 1 ? " " + args[1] : ""));
        // A fresh string for each case, so the check for a message below cannot pass on one left
        // by an earlier case.
        std::string error;
        EXPECT_FALSE(parse(args, error));
        EXPECT_FALSE(error.empty());
    }
    std::string error;
    // Zero is a legal value for --auth-per-minute here, although --auth-burst refuses it in the
    // list above.
    auto o = parse({"--threads", "8", "--auth-burst", "3", "--auth-per-minute=0", "--hash-parallel", "1",
                    "--trust-proxy", "127.0.0.1,fd00::/8", "--db", "/srv/g/scores.db", "--score-ceiling", "500"},
                   error);
    ASSERT_TRUE(o) << error;
    EXPECT_EQ(o->threads, 8);
    EXPECT_EQ(o->authBurst, 3);
    EXPECT_EQ(o->authPerMinute, 0);
    EXPECT_EQ(o->parallelHashes, 1);
    EXPECT_EQ(o->scoreCeiling, 500);
    EXPECT_EQ(o->addressKeyPath, "/srv/g/address.key") << "the key lives beside the database by default";
    ASSERT_EQ(o->trustedProxies.size(), 2u);
    // An entry without a prefix length matches that one address. For fd00::/8 the first 8 bits
    // count: fd12::1 starts with fd and matches, fe00::1 starts with fe and does not.
    EXPECT_TRUE(o->trustedProxies[0].contains(*parseIpAddress("127.0.0.1")));
    EXPECT_FALSE(o->trustedProxies[0].contains(*parseIpAddress("127.0.0.2")));
    EXPECT_TRUE(o->trustedProxies[1].contains(*parseIpAddress("fd12::1")));
    EXPECT_FALSE(o->trustedProxies[1].contains(*parseIpAddress("fe00::1")));
    EXPECT_FALSE(o->version);
    auto v = parse({"--version"}, error);
    ASSERT_TRUE(v) << error;
    EXPECT_TRUE(v->version);
}

}  // namespace
}  // namespace gv

namespace gv {
namespace {

/// Each flag the usage shows, with the value it shows (empty: none).
std::vector<std::pair<std::string, std::string>> usageFlags() {
    std::vector<std::pair<std::string, std::string>> out;
    std::string usage = usageText();
    // A flag line starts with two spaces and two dashes. Adding 3 steps over the newline and the
    // spaces to the first dash; the newline that ends the line is left in place, since the next
    // search needs it to match.
    for (std::size_t at = 0; (at = usage.find("\n  --", at)) != std::string::npos;) {
        at += 3;
        const std::size_t end = usage.find('\n', at);
        const std::string line = usage.substr(at, end - at);
        const std::size_t space = line.find(' ');
        const std::string name = line.substr(0, space);
        const std::size_t valueEnd = line.find(' ', space + 1);
        // a value is written in capitals or as a choice (sqlite|cluster); help text is not
        std::string value = space == std::string::npos ? "" : line.substr(space + 1, valueEnd - space - 1);
        const bool isValue = !value.empty() && value != " " &&
                             (value.find('|') != std::string::npos || std::isupper(static_cast<unsigned char>(value[0])));
        out.emplace_back(name, isValue ? value : "");
    }
    return out;
}

TEST(Options, EveryFlagTheUsageShowsIsTakenAndAsksForAValueExactlyWhenItShowsOne) {
    const auto shown = usageFlags();
    // Without this floor, a change in the usage layout that left nothing to find would let the
    // loop below pass without checking a flag.
    ASSERT_GE(shown.size(), 30u);
    for (const auto& [name, value] : shown) {
        SCOPED_TRACE(name);
        std::string error;
        // The flag is given alone: one that needs a value must then fail with the missing-value
        // error, and one that needs none must parse.
        auto alone = parse({name}, error);
        EXPECT_EQ(error.find("unknown argument"), std::string::npos) << error;
        if (value.empty()) {
            EXPECT_TRUE(alone) << name << " takes no value: " << error;
        } else {
            EXPECT_FALSE(alone);
            EXPECT_EQ(error, "bad or missing value for " + name);
        }
    }
    std::string error;
    EXPECT_FALSE(parse({"--no-such-flag"}, error));
    EXPECT_EQ(error, "unknown argument --no-such-flag");
    EXPECT_TRUE(parse({"--help"}, error) && parse({"-h"}, error)) << "taken, though the usage lists neither";
}

TEST(Options, TheVerifierTakesMoreGamesItsRateAndItsLimits) {
    std::string error;
    auto defaults = parse({}, error);
    ASSERT_TRUE(defaults) << error;
    EXPECT_TRUE(defaults->verify.games.empty());
    EXPECT_TRUE(defaults->verify.shipped);
    EXPECT_EQ(defaults->verify.fps, 60);
    auto o = parse({"--verify-game", "/opt/g1/gravanta", "--verify-game=/opt/g2/gravanta", "--verify-fps", "30",
                    "--verify-cpu-seconds", "5", "--verify-wall-seconds", "9", "--verify-memory-mib", "512"},
                   error);
    ASSERT_TRUE(o) << error;
    EXPECT_EQ(o->verify.games, (std::vector<std::string>{"/opt/g1/gravanta", "/opt/g2/gravanta"}));
    EXPECT_EQ(o->verify.fps, 30);
    EXPECT_EQ(o->verify.cpuSeconds, 5);
    EXPECT_EQ(o->verify.wallSeconds, 9);
    // The flag counts MiB and the field bytes: 512 shifted left by 20 is 536,870,912.
    EXPECT_EQ(o->verify.memoryBytes, 512ull << 20);
    // The first entry spells out its type so that the list's element type can be deduced; the
    // others convert to it. Each has two strings, which the use of bad[1] in the message relies
    // on.
    for (std::vector<std::string> bad : {std::vector<std::string>{"--verify-fps", "0"}, {"--verify-fps", "60.5"},
                                         {"--verify-cpu-seconds", "0"}, {"--verify-memory-mib", "10"}, {"--verify-game", ""}})
        EXPECT_FALSE(parse(bad, error)) << bad[0] << " " << bad[1];
}

}  // namespace
}  // namespace gv
