// server/tests/test_process.cpp: linked into every test program (the build adds it).
#include "test_process.hpp"

#include <csignal>
#include <cstdlib>
#include <sys/prctl.h>
#include <unistd.h>

namespace gv::test {
namespace {

// A write to a pipe or socket whose reader died (a browser that crashed, a server killed by a
// test) is an EPIPE error the test reports; the default SIGPIPE would end the whole program
// without a word, leaving every child it started running.
const bool kSigpipeIgnored = [] {
    std::signal(SIGPIPE, SIG_IGN);
    return true;
}();

const char* const kSbinFolders[] = {"/usr/local/sbin", "/usr/sbin", "/sbin"};

bool executable(const std::string& path) { return !path.empty() && access(path.c_str(), X_OK) == 0; }

}  // namespace

void endWithTest(pid_t testPid, int signal) {
    (void)kSigpipeIgnored;
    prctl(PR_SET_PDEATHSIG, signal);
    // The test ended between fork() and prctl(): no signal will come.
    if (getppid() != testPid) _exit(127);
}

std::string findProgram(const std::string& name) {
    if (name.find('/') != std::string::npos) return executable(name) ? name : "";
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    for (std::size_t start = 0; start <= dirs.size();) {
        std::size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        std::string dir = dirs.substr(start, end - start);
        if (!dir.empty() && executable(dir + "/" + name)) return dir + "/" + name;
        start = end + 1;
    }
    for (const char* dir : kSbinFolders) {
        if (executable(std::string(dir) + "/" + name)) return std::string(dir) + "/" + name;
    }
    return "";
}

std::string missingProgram(const std::string& name, const std::string& package) {
    return name + " is not installed (no " + name + " on PATH or in /usr/local/sbin, /usr/sbin, /sbin): " +
           "scripts/setup installs it (Debian package " + package + ")";
}

}  // namespace gv::test
