// What every test program shares (test_process.cpp): a write to a dead reader is an error, a
// child dies with the test that started it, and the daemons are found where Debian puts them.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "test_process.hpp"

namespace gv::test {
namespace {

TEST(TestProcess, AWriteToAPipeWithNoReaderIsAnErrorNotTheEnd) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    close(fds[0]);
    errno = 0;
    EXPECT_EQ(write(fds[1], "x", 1), -1);
    EXPECT_EQ(errno, EPIPE);
    close(fds[1]);
}

// 'Z' for a zombie, '\0' when the process is gone altogether.
char stateOf(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::size_t paren = stat.rfind(')');
    return paren == std::string::npos || paren + 2 >= stat.size() ? '\0' : stat[paren + 2];
}

TEST(TestProcess, AChildEndsWhenItsTestIsKilled) {
    // A stand-in for the test program: it starts a long child, says its pid, and waits to be
    // SIGKILLed as ctest's time-out would.
    int report[2];
    ASSERT_EQ(pipe(report), 0);
    pid_t standIn = fork();
    ASSERT_GE(standIn, 0);
    if (standIn == 0) {
        pid_t self = getpid();
        pid_t child = fork();
        if (child == 0) {
            endWithTest(self, SIGKILL);
            execlp("sleep", "sleep", "60", static_cast<char*>(nullptr));
            _exit(127);
        }
        (void)!write(report[1], &child, sizeof child);
        pause();
        _exit(0);
    }
    close(report[1]);
    pid_t child = -1;
    ASSERT_EQ(read(report[0], &child, sizeof child), static_cast<ssize_t>(sizeof child));
    close(report[0]);
    // Until the child has run its prctl, the stand-in's death would not reach it.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ASSERT_NE(stateOf(child), '\0');
    kill(standIn, SIGKILL);
    waitpid(standIn, nullptr, 0);
    char state = stateOf(child);
    for (int i = 0; i < 100 && state != '\0' && state != 'Z'; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        state = stateOf(child);
    }
    EXPECT_TRUE(state == '\0' || state == 'Z') << "the child " << child << " outlived its test (state " << state << ")";
    if (state != '\0' && state != 'Z') kill(child, SIGKILL);
}

TEST(TestProcess, FindsProgramsOnThePathAndInTheSbinFolders) {
    std::string dir = std::filesystem::temp_directory_path() / ("gv-find-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    std::ofstream(dir + "/gv-tool") << "#!/bin/sh\n";
    chmod((dir + "/gv-tool").c_str(), 0755);
    std::ofstream(dir + "/gv-plain") << "not a program\n";
    const char* old = getenv("PATH");
    std::string saved = old ? old : "";
    // Debian's PATH for a normal user: no sbin folder in it.
    setenv("PATH", (dir + ":/usr/bin:/bin").c_str(), 1);
    struct Case {
        std::string name, want;
    } cases[] = {
        {"gv-tool", dir + "/gv-tool"},
        {"gv-plain", ""},  // there, but not executable
        {"gv-nowhere", ""},
        {"ldconfig", "/usr/sbin/ldconfig"},  // libc's, in /usr/sbin on every Debian
        {dir + "/gv-tool", dir + "/gv-tool"},
    };
    for (const Case& c : cases) EXPECT_EQ(findProgram(c.name), c.want) << c.name;
    setenv("PATH", saved.c_str(), 1);
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace gv::test
