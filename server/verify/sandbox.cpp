// server/verify/sandbox.cpp: the confined run of a verifying game: rlimits, the wall clock,
// seccomp (libseccomp makes the filter once, the child loads it) and Landlock.
#include "verify/sandbox.hpp"
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <linux/filter.h>
#include <linux/landlock.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <seccomp.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace gv::verify {

namespace {

// Landlock's rights by the ABI that brought them; the system's header may be older than the kernel.
constexpr std::uint64_t kFsAbi1 = (1ull << 13) - 1;  // execute .. make_sym
constexpr std::uint64_t kFsRefer = 1ull << 13;       // ABI 2
constexpr std::uint64_t kFsTruncate = 1ull << 14;    // ABI 3
constexpr std::uint64_t kFsIoctlDev = 1ull << 15;    // ABI 5
constexpr std::uint64_t kNetBindTcp = 1ull << 0;     // ABI 4
constexpr std::uint64_t kNetConnectTcp = 1ull << 1;  // ABI 4
constexpr std::uint64_t kScopeAbstractUnix = 1ull << 0;  // ABI 6
constexpr std::uint64_t kScopeSignal = 1ull << 1;        // ABI 6
constexpr std::uint64_t kExecute = 1ull << 0, kReadFile = 1ull << 2, kReadDir = 1ull << 3;

/// The ruleset's attributes as the newest kernels take them; older ones are given a prefix.
struct RulesetAttr {
    std::uint64_t fs = 0, net = 0, scoped = 0;
};
struct PathBeneath {
    std::uint64_t allowed;
    std::int32_t parentFd;
} __attribute__((packed));

int landlockVersion() {
    const long v = ::syscall(SYS_landlock_create_ruleset, nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION);
    return v > 0 ? static_cast<int>(v) : 0;
}

/// What a confined game may not do: open a socket of any family (no network, no local service),
/// look into or steer another process, change its view of the system (mounts, namespaces), load
/// kernel code or filters, or reach for the kernel's wider surfaces (io_uring, which bypasses
/// this filter, keyrings, performance counters, userfaultfd).
constexpr const char* kDenied[] = {
    "socket", "socketpair", "connect", "bind", "listen", "accept", "accept4", "sendto", "sendmsg", "sendmmsg",
    "ptrace", "process_vm_readv", "process_vm_writev", "pidfd_getfd", "mount", "umount2", "pivot_root", "chroot",
    "unshare", "setns", "move_mount", "open_tree", "fsopen", "fsmount", "bpf", "perf_event_open", "keyctl",
    "add_key", "request_key", "io_uring_setup", "io_uring_enter", "io_uring_register", "userfaultfd",
    "kexec_load", "kexec_file_load", "init_module", "finit_module", "delete_module", "acct", "swapon", "swapoff",
    "reboot", "name_to_handle_at", "open_by_handle_at", "personality", "quotactl",
    // nothing on disk changes, whatever Landlock offers: writing opens are refused below, and these
    "creat", "unlink", "unlinkat", "rename", "renameat", "renameat2", "truncate", "ftruncate", "mkdir", "mkdirat",
    "rmdir", "link", "linkat", "symlink", "symlinkat", "chmod", "fchmod", "fchmodat", "chown", "fchown", "lchown",
    "fchownat", "mknod", "mknodat", "utime", "utimes", "utimensat", "futimesat", "setxattr", "lsetxattr",
    "fsetxattr", "removexattr", "lremovexattr", "fremovexattr"};

/// An open asks to write when its flags say write-only, read-write, create, truncate or append:
/// each is refused (the rules of one call are alternatives).
bool denyWritingOpens(scmp_filter_ctx ctx, const char* name, unsigned flagsArg) {
    const int nr = seccomp_syscall_resolve_name(name);
    if (nr == __NR_SCMP_ERROR) return true;  // not on this architecture
    const struct {
        scmp_datum_t mask, value;
    } writing[] = {{O_ACCMODE, O_WRONLY}, {O_ACCMODE, O_RDWR}, {O_CREAT, O_CREAT}, {O_TRUNC, O_TRUNC}, {O_APPEND, O_APPEND}};
    for (const auto& w : writing)
        if (seccomp_rule_add(ctx, SCMP_ACT_ERRNO(EPERM), nr, 1, SCMP_CMP(flagsArg, SCMP_CMP_MASKED_EQ, w.mask, w.value)) != 0)
            return false;
    return true;
}

}  // namespace

Confinement::Confinement() {
    abi_ = landlockVersion();
    scmp_filter_ctx ctx = seccomp_init(SCMP_ACT_ALLOW);
    if (!ctx) {
        problem_ = "libseccomp cannot make a filter";
        return;
    }
    for (const char* name : kDenied) {
        const int nr = seccomp_syscall_resolve_name(name);
        if (nr == __NR_SCMP_ERROR) continue;  // not on this architecture
        if (seccomp_rule_add(ctx, SCMP_ACT_ERRNO(EPERM), nr, 0) != 0) {
            problem_ = std::string("libseccomp cannot deny ") + name;
            seccomp_release(ctx);
            return;
        }
    }
    // openat2 takes its flags in a structure a filter cannot look into: refused as unknown, so that
    // the C library falls back to openat
    const int openat2 = seccomp_syscall_resolve_name("openat2");
    if (!denyWritingOpens(ctx, "open", 1) || !denyWritingOpens(ctx, "openat", 2) ||
        (openat2 != __NR_SCMP_ERROR && seccomp_rule_add(ctx, SCMP_ACT_ERRNO(ENOSYS), openat2, 0) != 0)) {
        problem_ = "libseccomp cannot refuse writing opens";
        seccomp_release(ctx);
        return;
    }
    const int fd = ::memfd_create("gv-seccomp", MFD_CLOEXEC);
    if (fd < 0 || seccomp_export_bpf(ctx, fd) != 0) {
        problem_ = "the seccomp filter cannot be written out";
    } else {
        const off_t size = ::lseek(fd, 0, SEEK_END);
        if (size > 0 && size % sizeof(sock_filter) == 0) {
            filter_.resize(static_cast<size_t>(size) / sizeof(sock_filter));
            static_assert(sizeof(sock_filter) == sizeof(std::uint64_t));
            if (::pread(fd, filter_.data(), static_cast<size_t>(size), 0) != size) filter_.clear();
        }
        if (filter_.empty()) problem_ = "the seccomp filter cannot be read back";
    }
    if (fd >= 0) ::close(fd);
    seccomp_release(ctx);
}

int Confinement::ruleset(const std::vector<std::string>& exec, const std::vector<std::string>& read,
                         std::string& why) const {
    if (abi_ <= 0) {
        why = "the kernel has no Landlock";
        return -1;
    }
    RulesetAttr attr;
    attr.fs = kFsAbi1 | (abi_ >= 2 ? kFsRefer : 0) | (abi_ >= 3 ? kFsTruncate : 0) | (abi_ >= 5 ? kFsIoctlDev : 0);
    size_t size = sizeof attr.fs;
    if (abi_ >= 4) {
        attr.net = kNetBindTcp | kNetConnectTcp;
        size += sizeof attr.net;
    }
    if (abi_ >= 6) {
        attr.scoped = kScopeAbstractUnix | kScopeSignal;
        size += sizeof attr.scoped;
    }
    const int fd = static_cast<int>(::syscall(SYS_landlock_create_ruleset, &attr, size, 0));
    if (fd < 0) {
        why = std::string("Landlock refuses a ruleset: ") + std::strerror(errno);
        return -1;
    }
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    auto allow = [&](const std::string& path, std::uint64_t rights) {
        const int p = ::open(path.c_str(), O_PATH | O_CLOEXEC);
        if (p < 0) return;  // a folder this system does not have is simply not reachable
        struct stat st {};
        if (::fstat(p, &st) == 0 && !S_ISDIR(st.st_mode)) rights &= kExecute | kReadFile;
        PathBeneath rule{rights, p};
        if (::syscall(SYS_landlock_add_rule, fd, LANDLOCK_RULE_PATH_BENEATH, &rule, 0) != 0 && why.empty())
            why = "Landlock refuses a rule for " + path + ": " + std::strerror(errno);
        ::close(p);
    };
    for (const std::string& p : exec) allow(p, kExecute | kReadFile | kReadDir);
    for (const std::string& p : read) allow(p, kReadFile | kReadDir);
    if (!why.empty()) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool Confinement::enter(int rulesetFd) const noexcept {
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return false;
    if (rulesetFd >= 0 && ::syscall(SYS_landlock_restrict_self, rulesetFd, 0) != 0) return false;
    if (filter_.empty()) return false;
    sock_fprog prog{static_cast<unsigned short>(filter_.size()),
                    reinterpret_cast<sock_filter*>(const_cast<std::uint64_t*>(filter_.data()))};
    // prctl rather than seccomp(2): a service unit's own system-call filter allows prctl already
    return ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &prog, 0, 0) == 0;
}

namespace {
/// The child's status when it could not confine itself: it ran nothing.
constexpr int kNotConfined = 125;
constexpr int kNotRun = 127;

void limit(int resource, rlim_t soft, rlim_t hard) {
    struct rlimit l {soft, hard};
    ::setrlimit(resource, &l);
}
}  // namespace

RunEnd runConfined(const std::vector<std::string>& argv, const std::vector<std::string>& env, const Limits& limits,
                   const Confinement* confinement, int rulesetFd) {
    RunEnd end;
    if (argv.empty()) {
        end.why = "nothing to run";
        return end;
    }
    std::vector<char*> args, envs;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (const std::string& e : env) envs.push_back(const_cast<char*>(e.c_str()));
    envs.push_back(nullptr);
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        end.why = std::string("no pipe: ") + std::strerror(errno);
        return end;
    }
    const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    const rlim_t cpu = static_cast<rlim_t>(limits.cpuSeconds > 0 ? limits.cpuSeconds : 1);
    const rlim_t mem = static_cast<rlim_t>(limits.memoryBytes);
    const rlim_t fileBytes = static_cast<rlim_t>(limits.fileBytes);
    // The game must not outlive a server that is killed outright. The parent-death signal is
    // tied to the forking thread, not the process: that is a verifier thread, which lives as
    // long as the pool and waits here for this child, so the signal comes only with the server.
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) {
        // the child: system calls only, until exec
        if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != parent) ::_exit(kNotRun);
        ::setpgid(0, 0);
        if (null >= 0) {
            ::dup2(null, STDIN_FILENO);
            ::dup2(null, STDERR_FILENO);
        }
        ::dup2(fds[1], STDOUT_FILENO);
        limit(RLIMIT_CPU, cpu, cpu + 1);
        limit(RLIMIT_AS, mem, mem);
        limit(RLIMIT_FSIZE, fileBytes, fileBytes);
        limit(RLIMIT_CORE, 0, 0);
        limit(RLIMIT_NOFILE, 64, 64);
        limit(RLIMIT_MEMLOCK, 0, 0);
        if (confinement && !confinement->enter(rulesetFd)) ::_exit(kNotConfined);
        ::close_range(3, ~0u, 0);
        ::execve(args[0], args.data(), envs.data());
        ::_exit(kNotRun);
    }
    ::close(fds[1]);
    if (null >= 0) ::close(null);
    if (pid < 0) {
        ::close(fds[0]);
        end.why = std::string("cannot fork: ") + std::strerror(errno);
        return end;
    }
    ::setpgid(pid, pid);  // also here, so that the group exists before any kill below
    end.started = true;
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::seconds(limits.wallSeconds);
    char buf[8192];
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            end.timedOut = true;
            break;
        }
        pollfd p{fds[0], POLLIN, 0};
        const int r = ::poll(&p, 1, static_cast<int>(left.count()));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) continue;
        const ssize_t n = ::read(fds[0], buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        if (end.out.size() < limits.maxOutput)
            end.out.append(buf, std::min(static_cast<size_t>(n), limits.maxOutput - end.out.size()));
    }
    ::close(fds[0]);
    // A game that closed its output may still be running: it too is held to the wall clock. The
    // leader is waited for without being reaped, so that its group cannot be another's yet when
    // what it left behind is killed.
    for (;;) {
        if (end.timedOut) {
            ::kill(-pid, SIGKILL);
            ::kill(pid, SIGKILL);
        }
        siginfo_t info{};
        const int r = ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT | (end.timedOut ? 0 : WNOHANG));
        if (r < 0 && errno == EINTR) continue;
        if (r < 0 || info.si_pid == pid) break;
        if (Clock::now() >= deadline) end.timedOut = true;
        else ::usleep(1000);
    }
    ::kill(-pid, SIGKILL);  // anything it left behind in its group
    while (::waitpid(pid, &end.status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(end.status) && WEXITSTATUS(end.status) == kNotConfined && end.out.empty()) {
        end.confined = false;
        end.why = "it could not be confined";
    } else if (WIFEXITED(end.status) && WEXITSTATUS(end.status) == kNotRun && end.out.empty()) {
        end.why = "it could not be run";
    }
    return end;
}

}  // namespace gv::verify
