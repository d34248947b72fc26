// tests/drive.hpp: runs `gravanta --headless` as a black box with a script on standard input and
// collects what it prints, for the driver and whole-run tests.
#pragma once
#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace gv::test {

struct DriverRun {
    int status = -1;                ///< exit status; -1 when it did not exit normally
    std::vector<std::string> text;  ///< each printed line as printed
    std::vector<nlohmann::json> lines;  ///< the same lines parsed, one JSON object each
    std::string err;                ///< standard error
};

/// Runs `gravanta --headless FLAGS` with `script` on standard input.
inline DriverRun drive(const std::string& script, const std::string& flags = "") {
    char tmpl[] = "/tmp/gravanta-script-XXXXXX";
    const int fd = mkstemp(tmpl);
    const std::string path = tmpl;
    std::FILE* f = fdopen(fd, "w");
    std::fputs(script.c_str(), f);
    std::fclose(f);
    const std::string errPath = path + ".err";
    const std::string cmd = std::string(GRAVANTA_BINARY) + " --headless " + flags + " < " + path + " 2> " + errPath;
    DriverRun r;
    std::FILE* p = popen(cmd.c_str(), "r");
    std::array<char, 1 << 16> buf;
    std::string out;
    size_t n;
    while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
    const int st = pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    std::istringstream is(out);
    for (std::string line; std::getline(is, line);)
        if (!line.empty()) {
            r.text.push_back(line);
            r.lines.push_back(nlohmann::json::parse(line));
        }
    std::ifstream e(errPath);
    r.err.assign(std::istreambuf_iterator<char>(e), std::istreambuf_iterator<char>());
    std::remove(path.c_str());
    std::remove(errPath.c_str());
    return r;
}

}  // namespace gv::test
