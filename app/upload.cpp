// app/upload.cpp: the best's replay sent beside the game's requests, its answer kept apart, and
// the kept file retried at the next launch.
#include "app/upload.hpp"
#include "app/replay.hpp"
#include "frame/globals.hpp"
#include "online/zul_requests.hpp"
#include <fcntl.h>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <sodium.h>
#include <unistd.h>
#ifndef __EMSCRIPTEN__
#include <zlib.h>
#endif

namespace gv::app {

namespace fs = std::filesystem;

namespace {
/// Whether a body is the service's answer to a replay: a JSON object with a "replay" member.
bool replayAnswer(const std::string& body) {
    const auto j = nlohmann::json::parse(body, nullptr, false);
    return !j.is_discarded() && j.is_object() && j.contains("replay");
}

std::optional<std::string> readWhole(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    if (!in) return std::nullopt;
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
    return bytes;
}

/// Written aside and moved into place, owner only, so that a launch killed meanwhile leaves the
/// last whole file.
bool writeWhole(const fs::path& to, const std::string& bytes) {
    const fs::path tmp = to.string() + ".new";
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return false;
    const bool whole = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    ::close(fd);
    std::error_code ec;
    if (whole) fs::rename(tmp, to, ec);
    if (!whole || ec) {
        fs::remove(tmp, ec);
        return false;
    }
    return true;
}
}  // namespace

long AsideHttp::post(const std::string& url, const std::string& body, int timeoutSeconds) {
    return inner_.post(url, body, timeoutSeconds);
}

std::vector<HttpReply> AsideHttp::pollReplies() {
    std::vector<HttpReply> game;
    for (HttpReply& r : inner_.pollReplies()) {
        auto it = std::find(outstanding_.begin(), outstanding_.end(), r.id);
        if (it == outstanding_.end() && r.id == 0 && !outstanding_.empty() && replayAnswer(r.body))
            it = outstanding_.begin();
        if (it == outstanding_.end()) {
            game.push_back(std::move(r));
            continue;
        }
        r.id = *it;
        outstanding_.erase(it);
        answers_.push_back(std::move(r));
    }
    return game;
}

long AsideHttp::postAside(const std::string& url, const std::string& body, int timeoutSeconds) {
    const long id = inner_.post(url, body, timeoutSeconds);
    outstanding_.push_back(id);
    return id;
}

std::vector<HttpReply> AsideHttp::takeAside() {
    std::vector<HttpReply> out = std::move(answers_);
    answers_.clear();
    return out;
}

std::string packReplay(const std::string& bytes) {
#ifdef __EMSCRIPTEN__
    // The browser build keeps no recording, so it has no best's replay to send, and builds no
    // zlib of its own: nothing is packed there.
    (void)bytes;
    return "";
#else
    uLongf size = compressBound(static_cast<uLong>(bytes.size()));
    std::string packed(size, '\0');
    if (compress2(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(bytes.data()),
                  static_cast<uLong>(bytes.size()), 9) != Z_OK)
        return "";
    packed.resize(size);
    const int variant = sodium_base64_VARIANT_ORIGINAL;
    std::string text(sodium_base64_ENCODED_LEN(packed.size(), variant), '\0');
    sodium_bin2base64(text.data(), text.size(), reinterpret_cast<const unsigned char*>(packed.data()), packed.size(),
                      variant);
    text.resize(text.size() - 1);  // the terminating NUL
    return text;
#endif
}

ReplayUploads::ReplayUploads(AsidePlatform& platform, std::string dataDir)
    : platform_(platform), dataDir_(std::move(dataDir)) {}

std::optional<ReplayUploads::Claim> ReplayUploads::readClaim() const {
    const auto text = readWhole(fs::path(dataDir_) / kBestClaimFile);
    if (!text) return std::nullopt;
    const auto j = nlohmann::json::parse(*text, nullptr, false);
    if (j.is_discarded() || !j.is_object() || !j.contains("username") || !j["username"].is_string() ||
        !j.contains("score") || !j["score"].is_number())
        return std::nullopt;
    const double score = j["score"].get<double>();
    if (!std::isfinite(score) || score < 0) return std::nullopt;
    return Claim{j["username"].get<std::string>(), score};
}

bool ReplayUploads::writeClaim(const Claim& c) const {
    const nlohmann::json j{{"username", c.username}, {"score", c.score}};
    return writeWhole(fs::path(dataDir_) / kBestClaimFile, j.dump() + "\n");
}

void ReplayUploads::removeKept() const {
    std::error_code ec;
    fs::remove(fs::path(dataDir_) / kBestReplayFile, ec);
    fs::remove(fs::path(dataDir_) / kBestClaimFile, ec);
}

void ReplayUploads::log(const std::string& line) { platform_.system().log("sendreplay: " + line); }

void ReplayUploads::atLaunch() {
    if (dataDir_.empty() || !fs::exists(fs::path(dataDir_) / kBestReplayFile)) return;
    const auto claim = readClaim();
    if (!claim) return;  // kept by a build that wrote no claim: nothing says whose best it is
    if (claim->username != global().username) {
        // Another identity now: the token that proves the kept name is not at hand any more.
        log("the kept replay is " + claim->username + "'s, not sent");
        removeKept();
        return;
    }
    ++keptNumber_;
    send(*claim);
}

void ReplayUploads::kept(double best) {
    if (dataDir_.empty()) return;
    ++keptNumber_;
    const Claim c{global().username, best};
    if (!writeClaim(c)) return;
    send(c);
}

void ReplayUploads::send(const Claim& c) {
    // As a score report: nothing goes out while the network is reported down. The replay stays
    // for the next launch.
    if (!platform_.system().networkConnected()) return;
    const auto bytes = readWhole(fs::path(dataDir_) / kBestReplayFile);
    if (!bytes) return;
    const std::string packed = packReplay(*bytes);
    if (packed.empty()) return;
    const std::string body = zulSendReplayBody(c.score, packed);
    if (body.size() > kMaxReplayBody) {
        // the service takes no more; sent, it would only be refused, at the next launch again
        log("the replay is too large to send (" + std::to_string(body.size()) + " bytes)");
        removeKept();
        return;
    }
    sent_.emplace_back(platform_.aside().postAside(zulEndpoint(), body, kUploadTimeout), keptNumber_);
}

void ReplayUploads::betweenFrames() {
    for (const HttpReply& r : platform_.aside().takeAside()) {
        const auto it = std::find_if(sent_.begin(), sent_.end(), [&](const auto& s) { return s.first == r.id; });
        if (it == sent_.end()) continue;
        const bool current = it->second == keptNumber_;
        sent_.erase(it);
        // no answer, a server fault, or "too many for now" (429): a later launch may be taken
        if (r.status < 0 || r.status >= 500 || r.status == 429) {
            log("no answer (status " + std::to_string(r.status) + "); kept for the next launch");
            continue;
        }
        std::string outcome = "answered with status " + std::to_string(r.status);
        const auto j = nlohmann::json::parse(r.body, nullptr, false);
        if (r.status == 413) outcome = "too large for the service";
        else if (!j.is_discarded() && j.is_object() && j.contains("replay") && j["replay"].is_string()) {
            outcome = j["replay"].get<std::string>();
            if (j.contains("reason") && j["reason"].is_string()) outcome += " (" + j["reason"].get<std::string>() + ")";
        }
        log(outcome);
        // An answer, whichever: sent again, the same replay would get the same one. A newer
        // best's replay kept meanwhile is its own upload's.
        if (current) removeKept();
    }
}

}  // namespace gv::app
