// tests/live_service.hpp: a real gravanta-server on loopback and a game working directory of
// its own, for the tests that drive the game against the service with --http live.
#pragma once
#include "server/tests/server_process.hpp"
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace gv::test {

/// `Base` is the gtest fixture to start from (::testing::Test, or TestWithParam<...>).
template <class Base> class LiveService : public Base {
protected:
    void SetUp() override {
        serverDir = makeTempDir();
        server = std::make_unique<ServerProcess>(serverDir, serverFlags());
        ASSERT_TRUE(server->started()) << server->log();
        endpoint = "http://127.0.0.1:" + std::to_string(server->port()) + "/zul.php";
        char tmpl[] = "/tmp/gravanta-live-XXXXXX";
        gameDir = mkdtemp(tmpl);
    }
    /// Flags of the test's server beyond its port and store.
    virtual std::vector<std::string> serverFlags() const { return {}; }
    void TearDown() override {
        server.reset();
        std::error_code ec;
        std::filesystem::remove_all(gameDir, ec);
        std::filesystem::remove_all(serverDir, ec);
    }

    std::string serverDir, gameDir, endpoint;
    std::unique_ptr<ServerProcess> server;
};

}  // namespace gv::test
