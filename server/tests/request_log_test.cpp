// The request log under one client's flood: requests alike within one write-out are one line
// and a count, never one line each; different requests stay lines of their own.
// Handles no events; stderr is redirected to a file for the test.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/request_log.hpp"

namespace gv {
namespace {

// Runs `body` with stderr going to a file; returns what was written, line by line.
template <typename Body>
std::vector<std::string> stderrOf(Body body) {
    std::string path = testing::TempDir() + "request_log_test.txt";
    std::fflush(stderr);
    int saved = dup(2);
    std::FILE* file = std::fopen(path.c_str(), "w");
    dup2(fileno(file), 2);
    body();
    std::fflush(stderr);
    dup2(saved, 2);
    close(saved);
    std::fclose(file);
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    std::remove(path.c_str());
    return lines;
}

TEST(RequestLog, AFloodOfLikeRequestsIsOneLineAndACount) {
    std::vector<std::string> lines = stderrOf([] {
        LogFlusher flusher(std::chrono::seconds(30));  // one write-out: at its end
        for (int i = 0; i < 1000; ++i) logRequest("aaaa", "sendscore", 200, 0.5);
        logRequest("aaaa", "sendscore", 429, 0.1);
        logRequest("bbbb", "sendscore", 200, 0.2);
        logRequest("bbbb", "sendscore", 200, 0.2);
        logLine("free text is never folded");
        logLine("free text is never folded");
    });
    auto count = [&](const std::string& needle) {
        int n = 0;
        for (const std::string& l : lines) n += l.find(needle) != std::string::npos;
        return n;
    };
    EXPECT_EQ(lines.size(), 7u);
    EXPECT_EQ(count(" aaaa sendscore 200 0.50ms"), 1);
    EXPECT_EQ(count(" aaaa sendscore 200 +999 more"), 1);
    EXPECT_EQ(count(" aaaa sendscore 429 0.10ms"), 1) << "another status is another line";
    EXPECT_EQ(count(" bbbb sendscore 200 0.20ms"), 1);
    EXPECT_EQ(count(" bbbb sendscore 200 +1 more"), 1);
    EXPECT_EQ(count("free text is never folded"), 2);
}

}  // namespace
}  // namespace gv
