// server/tests/test_process.hpp: what every test program and every process a test starts share.
// A test that fails, hangs or is killed by ctest's time-out (a SIGKILL, no clean-up of its own)
// must take its servers, browsers and daemons with it; and a write to a child that died must fail
// the test, not end the test program before its destructors stop the other children.
#pragma once
#include <string>
#include <sys/types.h>

namespace gv::test {

/// Call first in a child, right after fork(), with the test's getpid() from before the fork:
/// the child is sent `signal` when the test's thread ends, however it ends. A script that
/// cleans up on SIGTERM (scripts/run-cluster) gets SIGTERM; a plain program SIGKILL.
/// The signal follows the forking thread: fork from the test's own (main) thread.
void endWithTest(pid_t testPid, int signal);

/// A program as Debian installs it: the first `name` on PATH, else in the sbin folders that a
/// normal user's PATH leaves out (nginx lives in /usr/sbin). Empty when it is nowhere.
std::string findProgram(const std::string& name);

/// Why a program the tests need cannot be run: "nginx is not installed (no nginx on PATH or in
/// /usr/sbin, /sbin; scripts/setup installs nginx-light)". `package` is the Debian package.
std::string missingProgram(const std::string& name, const std::string& package);

}  // namespace gv::test
