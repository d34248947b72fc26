// app/replay.cpp: the game's side of recording and replaying: its secrets, the header, the
// window's recordings kept in the data directory, and the replay's steps run through the loop.
#include "app/replay.hpp"
#include "app/identity.hpp"
#include "frame/globals.hpp"
#include "gravanta_version.hpp"
#include "online/zul_identity.hpp"
#include "platform/headless/driver.hpp"
#include "run/hooks.hpp"
#include <fcntl.h>
#include <algorithm>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <nlohmann/json.hpp>
#include <unistd.h>

namespace gv::app {

namespace fs = std::filesystem;

namespace {
/// The account file's keys, and a reply's members, that hold a secret.
const char* const kSecretKeys[] = {"password", "token", "guestkey"};
/// The one text dialog whose answer a recording keeps: the user name chosen to register, which
/// the board shows anyway. Every other answer (the e-mail, the password asked again) is hidden.
constexpr const char* kUsernamePrompt = "Select your Username";
/// The recordings' file names end so.
constexpr const char* kRecordingSuffix = ".gvr";
}  // namespace

replay::Secrets gameSecrets() {
    replay::Secrets s;
    for (const char* k : kSecretKeys) s.fileKeys[kAccountFile].insert(k);
    s.plain = {"", kGuestMarker};
    const std::string placeholder = s.placeholder;
    const std::set<std::string> plain = s.plain;
    // A reply is rewritten only when it holds a secret, so every other reply stays byte for byte.
    s.reply = [placeholder, plain](const std::string& body) {
        auto j = nlohmann::ordered_json::parse(body, nullptr, false);
        if (j.is_discarded() || !j.is_object()) return body;
        bool changed = false;
        for (const char* k : kSecretKeys) {
            auto it = j.find(k);
            // The client reads a number member as its decimal text: such a secret is hidden too.
            if (it == j.end()) continue;
            if (it->is_string() ? plain.count(it->get<std::string>()) > 0 : !it->is_number()) continue;
            *it = placeholder;
            changed = true;
        }
        return changed ? j.dump() : body;
    };
    s.secretPrompt = [](const std::string& prompt) { return prompt != kUsernamePrompt; };
    return s;
}

replay::Header recordingHeader(const Options& opts, std::uint64_t seed, const char* backend) {
    replay::Header h;
    h.seed = seed;
    h.fps = opts.fps > 0 ? opts.fps : 60;
    h.room = opts.room;
    h.backend = backend;
    h.program = std::string("gravanta ") + kVersion;
    h.identity = buildIdentity();
    return h;
}

std::string newRecordingPath(const std::string& dataDir) {
    const fs::path dir = fs::path(dataDir) / "replays";
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (!fs::is_directory(dir, ec)) return "";
    std::vector<fs::path> old;
    for (const auto& e : fs::directory_iterator(dir, ec))
        if (e.is_regular_file(ec) && e.path().extension() == kRecordingSuffix) old.push_back(e.path());
    // The names begin with the time they were made: their order is their age.
    std::sort(old.begin(), old.end());
    while (old.size() >= static_cast<size_t>(kKeptRecordings)) {
        fs::remove(old.front(), ec);
        old.erase(old.begin());
    }
    auto sizeOf = [](const fs::path& p) {
        std::error_code e;
        const std::uintmax_t n = fs::file_size(p, e);
        return e ? 0 : n;
    };
    std::uintmax_t total = replay::kMaxFileBytes;  // room for the new one at its largest
    for (const fs::path& p : old) total += sizeOf(p);
    while (!old.empty() && total > kKeptRecordingBytes) {
        total -= sizeOf(old.front());
        fs::remove(old.front(), ec);
        old.erase(old.begin());
    }
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d_%H-%M-%S", &local);
    std::string name = std::string(stamp) + "_" + std::to_string(::getpid());
    fs::path path = dir / (name + kRecordingSuffix);
    for (int n = 2; fs::exists(path, ec); ++n) path = dir / (name + "-" + std::to_string(n) + kRecordingSuffix);
    return path.string();
}

std::string recordingTrouble(const replay::RecordingPlatform& rec, const std::string& path) {
    if (rec.failed())
        return "the replay " + path + " could not be written (the disk may be full): it cannot be played back";
    if (rec.cut())
        return "the replay " + path + " reached " + std::to_string(replay::kMaxFileBytes >> 20) +
               " MiB, the most a replay holds: it ends at frame " + std::to_string(rec.frames());
    return "";
}

std::optional<replay::Replay> openReplay(const std::string& path, std::string* whyOut) {
    auto refuse = [&](const std::string& why) {
        std::cerr << "gravanta: " << path << ": " << why << "\n";
        if (whyOut) *whyOut = why;
        return std::nullopt;
    };
    std::string why;
    auto r = replay::readReplay(path, why);
    if (!r) return refuse(why);
    const std::string& room = r->header.room;
    const auto& rooms = gameDef().rooms;
    if (!room.empty() && std::none_of(rooms.begin(), rooms.end(), [&](const RoomDef& d) { return d.name == room; }))
        return refuse("it starts in a room this game does not have (" + room + ")");
    return r;
}

int playSteps(World& world, replay::ReplayPlatform& platform, const replay::Replay& r, const std::string& path,
              const std::function<void()>& frame, const std::function<bool()>& stop) {
    try {
        world.random().seed(r.header.seed);
        world.setFps(r.header.fps);
        world.start(r.header.room);
        for (std::string line; !world.ended() && !(stop && stop());) {
            const auto step = platform.next(line);
            if (step == replay::ReplayPlatform::Step::End) break;
            if (step == replay::ReplayPlatform::Step::Frame) frame();
            else if (step == replay::ReplayPlatform::Step::DisplayChanged) {
                if (gameDef().onDisplayChanged) gameDef().onDisplayChanged();
            } else if (std::string why; !runWorldCommand(world, line, why)) {
                throw replay::Mismatch("at frame " + std::to_string(platform.frames()) + " its command cannot run: " + why);
            }
        }
    } catch (const replay::Mismatch& m) {
        std::cerr << "gravanta: " << path << ": " << m.what() << "\n";
        return 2;
    }
    return 0;
}

BestCuts::BestCuts(replay::RecordingPlatform* rec, std::string dataDir) : rec_(rec), dataDir_(std::move(dataDir)) {
    if (rec_) runHooks().newBest = [this](double best) {
        pending_ = true;
        best_ = best;
    };
}

BestCuts::~BestCuts() {
    betweenFrames();
    if (rec_) runHooks().newBest = nullptr;
}

void BestCuts::betweenFrames() {
    if (!pending_ || !rec_) return;
    pending_ = false;
    const std::string bytes = rec_->closedCopy();
    if (bytes.empty() || dataDir_.empty()) return;
    // written aside and moved into place, so that a launch killed meanwhile leaves the last whole one
    const fs::path to = fs::path(dataDir_) / kBestReplayFile;
    const fs::path tmp = fs::path(dataDir_) / (std::string(kBestReplayFile) + ".new");
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return;
    const bool whole = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    ::close(fd);
    std::error_code ec;
    if (whole) fs::rename(tmp, to, ec);
    if (!whole || ec) {
        fs::remove(tmp, ec);
        return;
    }
    if (kept) kept(best_);
}

std::string replayLine(World& world) {
    const double s = global().score;
    nlohmann::ordered_json j{{"replay", true}, {"frame", world.frameCount()}};
    if (std::isfinite(s) && s == std::floor(s) && std::fabs(s) < 1e15) j["score"] = static_cast<long long>(s);
    else j["score"] = s;
    return j.dump();
}

}  // namespace gv::app
