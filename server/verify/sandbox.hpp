// server/verify/sandbox.hpp: a game run for a check, confined. Its process gets rlimits (CPU
// time, address space, no file written, no core), a wall clock after which it is killed, a
// seccomp filter that takes away every socket (so no network, whatever else the kernel offers),
// every open for writing and every call that changes a file or folder, and the calls a sandbox
// escape starts from, and a Landlock domain in which it may read only the given folders. All of it is prepared in the parent; between fork and exec the
// child only makes system calls, as a threaded parent's child must.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace gv::verify {

/// The seccomp filter and what the kernel offers of Landlock, found once.
class Confinement {
public:
    Confinement();
    Confinement(const Confinement&) = delete;
    Confinement& operator=(const Confinement&) = delete;

    /// Whether the seccomp filter could be made; false: `problem` says why, and nothing is run.
    bool seccompReady() const { return !filter_.empty(); }
    /// The Landlock ABI the kernel speaks, 0 when it has none (then only seccomp and the rlimits
    /// hold, and the child can read what the service's own user can).
    int landlockAbi() const { return abi_; }
    const std::string& problem() const { return problem_; }

    /// A Landlock ruleset in which the paths of `exec` may be read and run, those of `read` read,
    /// and nothing else touched; -1 when the kernel has no Landlock or it cannot be made (`why`).
    /// The caller closes it.
    int ruleset(const std::vector<std::string>& exec, const std::vector<std::string>& read, std::string& why) const;

    /// In the child, after fork: no new privileges, the Landlock ruleset when given (>= 0), then
    /// the seccomp filter. Only system calls. False when one of them failed.
    bool enter(int rulesetFd) const noexcept;

private:
    std::vector<std::uint64_t> filter_;  ///< the BPF program (struct sock_filter, 8 bytes each)
    int abi_ = 0;
    std::string problem_;
};

/// A run's limits.
struct Limits {
    int cpuSeconds = 60;
    int wallSeconds = 120;
    std::uint64_t memoryBytes = 1536ull << 20;
    std::uint64_t fileBytes = 0;        ///< the largest file it may write (0: it writes none)
    std::size_t maxOutput = 64u << 10;  ///< what is kept of its standard output
};

/// How a confined run ended.
struct RunEnd {
    bool started = false;   ///< false: it could not be started (`why`)
    bool confined = true;   ///< false: the child could not confine itself and ran nothing
    bool timedOut = false;  ///< killed at the wall clock
    int status = 0;         ///< waitpid's status
    std::string out;        ///< its standard output, up to the limit
    std::string why;
};

/// Runs `argv` (argv[0] the program's path) with environment `env`, standard input and error on
/// /dev/null, under `limits` and, when `confinement` is given, confined (rulesetFd as for enter).
/// Blocks until it ends or is killed; its whole process group is killed at the wall clock.
RunEnd runConfined(const std::vector<std::string>& argv, const std::vector<std::string>& env, const Limits& limits,
                   const Confinement* confinement, int rulesetFd);

}  // namespace gv::verify
