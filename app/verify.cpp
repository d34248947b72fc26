// app/verify.cpp: a replay checked to be a player's run of this build, then played headless to
// its end, with what it reached said as one JSON line for the service that asked.
#include "app/verify.hpp"
#include "app/identity.hpp"
#include "app/replay.hpp"
#include "engine/world.hpp"
#include "frame/globals.hpp"
#include "platform/headless/headless.hpp"
#include "run/hooks.hpp"
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <nlohmann/json.hpp>
#include <sodium.h>
#include <sstream>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace gv::app {

namespace {

/// The splash, where every launch of the game begins.
constexpr const char* kSplashRoom = "roomLogo";

/// The verdict line; a name that is not UTF-8 is written with replacement characters, not thrown on.
/// Standard output as it was before the game played: what the game prints as it plays goes to
/// standard error, so that the verdict is the one line there.
int& verdictFd() {
    static int fd = STDOUT_FILENO;
    return fd;
}

/// The verdict line; a name that is not UTF-8 is written with replacement characters, not thrown on.
void say(const nlohmann::ordered_json& j) {
    const std::string line = j.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
    std::cout.flush();
    std::fflush(stdout);
    for (size_t at = 0; at < line.size();) {
        const ssize_t n = ::write(verdictFd(), line.data() + at, line.size() - at);
        if (n <= 0) break;
        at += static_cast<size_t>(n);
    }
}

/// Points standard output at standard error for the rest of the process, keeping the verdict's
/// way out. (Opened anew, /dev/null would be a file opened for writing, which a confined
/// verifier may not do; its standard error is /dev/null already.)
void quietGame() {
    std::cout.flush();
    std::fflush(stdout);
    const int keep = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
    if (keep < 0) return;
    ::dup2(STDERR_FILENO, STDOUT_FILENO);
    verdictFd() = keep;
}

int refuse(const std::string& reason, const std::string& why) {
    say({{"verify", false}, {"reason", reason}, {"why", why}});
    return 2;
}

/// The address space capped at `bytes` unless the parent already gave less.
void capMemory(rlim_t bytes) {
    struct rlimit lim {};
    if (::getrlimit(RLIMIT_AS, &lim) != 0) return;
    if (lim.rlim_max != RLIM_INFINITY && lim.rlim_max < bytes) bytes = lim.rlim_max;
    if (lim.rlim_cur != RLIM_INFINITY && lim.rlim_cur < bytes) return;
    lim.rlim_cur = bytes;
    ::setrlimit(RLIMIT_AS, &lim);
}

/// One input state in a fixed byte form, for the digest: the numbers as their bit patterns.
void putState(std::string& out, long frame, const InputState& s) {
    auto num = [&](std::int64_t v) {
        for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>((static_cast<std::uint64_t>(v) >> (8 * i)) & 0xff));
    };
    auto real = [&](double d) {
        std::int64_t bits = 0;
        static_assert(sizeof bits == sizeof d);
        std::memcpy(&bits, &d, sizeof d);
        num(bits);
    };
    auto set = [&](const std::set<int>& keys) {
        num(static_cast<std::int64_t>(keys.size()));
        for (int k : keys) num(k);
    };
    auto text = [&](const std::string& t) {
        num(static_cast<std::int64_t>(t.size()));
        out += t;
    };
    num(frame);
    real(s.pointerX);
    real(s.pointerY);
    out.push_back(static_cast<char>((s.held ? 1 : 0) | (s.pressed ? 2 : 0) | (s.released ? 4 : 0) | (s.background ? 8 : 0)));
    set(s.keysDown);
    set(s.keysPressed);
    set(s.keysReleased);
    text(s.lastChar);
    text(s.typedThisFrame);
    real(s.stickH);
    real(s.stickV);
    set(s.padDown);
    set(s.padPressed);
    set(s.padReleased);
}

}  // namespace

std::string refusal(const replay::Replay& r, double fps, const std::string& identity, long maxFrames, std::string& why) {
    for (replay::Records in(r); in.next() != replay::Tag::End;) {
        if (in.next() != replay::Tag::Command) {
            in.skip();
            continue;
        }
        why = "it holds driver commands that change the game directly (" + in.command() + ")";
        return "commands";
    }
    if (r.header.fps != fps) {
        std::ostringstream s;
        s << "it runs at " << r.header.fps << " frames a second, not " << fps;
        why = s.str();
        return "rate";
    }
    const auto& rooms = gameDef().rooms;
    const std::string first = r.header.room.empty() && !rooms.empty() ? rooms.front().name : r.header.room;
    if (first != kSplashRoom) {
        why = "it starts in " + first + ", not in the splash";
        return "room";
    }
    if (identity.empty() || r.header.identity != identity) {
        why = "it was recorded by another build (" + (r.header.identity.empty() ? std::string("unknown") : r.header.identity) +
              ", this one is " + (identity.empty() ? std::string("unknown") : identity) + ")";
        return "build";
    }
    if (r.frames > maxFrames) {
        why = "it holds " + std::to_string(r.frames) + " frames, more than the " + std::to_string(maxFrames) + " checked";
        return "limit";
    }
    return "";
}

std::string inputsDigest(const replay::Replay& r) {
    crypto_generichash_state h;
    crypto_generichash_init(&h, nullptr, 0, crypto_generichash_BYTES);
    long frame = 0;
    std::string bytes;
    for (replay::Records in(r); in.next() != replay::Tag::End;) {
        if (in.next() == replay::Tag::Frame) ++frame;
        if (in.next() != replay::Tag::Input) {
            in.skip();
            continue;
        }
        const InputState& state = in.input();
        bytes.clear();
        putState(bytes, frame, state);
        crypto_generichash_update(&h, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    }
    unsigned char out[crypto_generichash_BYTES];
    crypto_generichash_final(&h, out, sizeof out);
    char hex[2 * sizeof out + 1];
    sodium_bin2hex(hex, sizeof hex, out, sizeof out);
    return hex;
}

int runVerify(const Options& opts) {
    capMemory(kVerifyMemoryBytes);
    std::string why;
    auto r = replay::readReplay(opts.verify, why);
    if (!r) return refuse("damaged", why);
    const long maxFrames = opts.verifyFrames > 0 ? opts.verifyFrames : std::lround(opts.fps * 3600 * kVerifyHours);
    const std::string identity = opts.knownIdentity.empty() ? buildIdentity() : opts.knownIdentity;
    if (const std::string reason = refusal(*r, opts.fps, identity, maxFrames, why); !reason.empty())
        return refuse(reason, why);

    double best = 0;
    bool overLimit = false;
    std::string user;
    long frames = 0;
    int status = 0;
    quietGame();
    {
        HeadlessPlatform inner;
        inner.network = false;
        inner.echoLog = false;
        // the replay reads and writes no protected file: the folder is never looked in
        inner.disk.setDir(std::filesystem::path(opts.verify).parent_path().string());
        replay::ReplayPlatform platform(inner, *r);
        runHooks().newBest = [&](double score) { best = score; };
        World world(platform, gameDef());
        std::ostringstream err;
        std::streambuf* const errWas = std::cerr.rdbuf(err.rdbuf());
        inner.picture = false;  // the check reads the game's state, never its picture or sounds
        auto frame = [&] {
            inner.take();
            world.frame();
        };
        status = playSteps(world, platform, *r, opts.verify, frame,
                           [&] { return overLimit = platform.frames() > maxFrames; });
        std::cerr.rdbuf(errWas);
        runHooks().newBest = nullptr;
        if (status != 0) {
            why = err.str();
            while (!why.empty() && why.back() == '\n') why.pop_back();
            if (why.rfind("gravanta: ", 0) == 0) why.erase(0, 10);
        }
        user = global().username;
        frames = world.frameCount();
    }
    if (status != 0) return refuse("damaged", why);
    if (overLimit) return refuse("limit", "it plays on past the " + std::to_string(maxFrames) + " frames checked");
    nlohmann::ordered_json j{{"verify", true}};
    if (std::isfinite(best) && best == std::floor(best) && std::fabs(best) < 1e15) j["score"] = static_cast<long long>(best);
    else j["score"] = best;
    j["user"] = user;
    j["frames"] = frames;
    j["inputs"] = inputsDigest(*r);
    say(j);
    return 0;
}

}  // namespace gv::app
