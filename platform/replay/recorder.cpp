// platform/replay/recorder.cpp: every value the game is given, written down as it is given.
#include "platform/replay/recorder.hpp"
#include <algorithm>

namespace gv::replay {

namespace {
/// The number pad's keys (digits and operators) and the first punctuation key.
constexpr int kFirstPadKey = 96, kLastPadKey = 111, kFirstPunctuationKey = 186;
/// What stands for a key that types a character while a secret is taken: no key has this code,
/// and no game reads it, so the game plays the same (a key pressed, which types nothing itself).
constexpr int kCharacterKey = 0;

/// `text` with every occurrence of `secret` replaced.
std::string without(std::string text, const std::string& secret, const std::string& placeholder) {
    if (secret.empty()) return text;
    for (size_t at = text.find(secret); at != std::string::npos; at = text.find(secret, at + placeholder.size()))
        text.replace(at, secret.size(), placeholder);
    return text;
}
/// One '*' for each UTF-8 character of `text`.
std::string masked(const std::string& text) {
    std::string out;
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80) out += '*';
    return out;
}
/// Whether the key with this code may type a character: the space bar, the digits and letters,
/// the number pad, the punctuation keys.
bool typesCharacter(int code) {
    return code == vk::space || (code >= '0' && code <= '9') || (code >= 'A' && code <= 'Z') ||
           (code >= kFirstPadKey && code <= kLastPadKey) || code >= kFirstPunctuationKey;
}
/// `keys` with every key that may type a character written as kCharacterKey.
std::set<int> withoutCharacters(const std::set<int>& keys) {
    std::set<int> out;
    for (int k : keys) out.insert(typesCharacter(k) ? kCharacterKey : k);
    return out;
}
}  // namespace

RecordingPlatform::RecordingPlatform(Platform& inner, const std::string& path, const Header& header, Secrets secrets)
    : StandIn(inner), secrets_(std::move(secrets)) {
    if (!out_.open(path, header)) finished_ = true;
}

RecordingPlatform::~RecordingPlatform() { finish(); }

void RecordingPlatform::finish() {
    if (finished_) return;
    finished_ = true;
    out_.finish();
}

InputState RecordingPlatform::kept(const InputState& in) {
    const bool secret = secretEntries_ > 0;
    if (!secret && !in.typedThisFrame.empty()) lastCharSecret_ = false;  // replaced by one in plain
    if (!secret && !lastCharSecret_) return in;
    // A password being typed: one '*' a character, so a replay types as many, and each key that
    // types a character stands as one that types nothing (a key's code names its character).
    // The last character stays hidden until one typed in plain replaces it.
    InputState kept = in;
    if (secret) {
        if (!in.typedThisFrame.empty()) lastCharSecret_ = true;
        kept.typedThisFrame = masked(in.typedThisFrame);
        for (std::set<int>* keys : {&kept.keysDown, &kept.keysPressed, &kept.keysReleased}) *keys = withoutCharacters(*keys);
    }
    kept.lastChar = masked(in.lastChar);
    return kept;
}

void RecordingPlatform::secretEntry(bool on) {
    secretEntries_ = std::max(0, secretEntries_ + (on ? 1 : -1));
    inner_.observer().secretEntry(on);
}

std::vector<HttpReply> RecordingPlatform::kept(const std::vector<HttpReply>& got) const {
    std::vector<HttpReply> kept = got;
    if (secrets_.reply)
        for (HttpReply& r : kept) r.body = secrets_.reply(r.body);
    return kept;
}

void RecordingPlatform::sent(CallOf<Call::Dialogs_text>, int id, const std::string& prompt, const std::string&) {
    if (secretEntries_ > 0 || (secrets_.secretPrompt && secrets_.secretPrompt(prompt))) secretDialogs_.insert(id);
}

DialogAnswer RecordingPlatform::hidden(const DialogAnswer& a) const {
    DialogAnswer h = a;
    // A login's password is always a secret; so is what a secret prompt was answered with.
    if (!a.password.empty()) {
        h.password = secrets_.hide(a.password);
        h.result = without(h.result, a.password, h.password);
    }
    if (secretDialogs_.count(a.id)) {
        // all of it: a backend may give the text in more than one field
        h.result = secrets_.hide(a.result);
        h.username = secrets_.hide(a.username);
        h.password = secrets_.hide(a.password);
    }
    return h;
}

std::vector<DialogAnswer> RecordingPlatform::kept(const std::vector<DialogAnswer>& got) const {
    std::vector<DialogAnswer> kept;
    for (const DialogAnswer& a : got) kept.push_back(hidden(a));
    return kept;
}

std::optional<KVMap> RecordingPlatform::kept(const std::string& name, const std::optional<KVMap>& map) const {
    auto keys = secrets_.fileKeys.find(name);
    if (!map || keys == secrets_.fileKeys.end()) return map;
    KVMap h = *map;
    for (const std::string& k : keys->second) {
        auto it = h.find(k);
        if (it != h.end() && isText(it->second)) it->second = secrets_.hide(asText(it->second));
    }
    return h;
}

}  // namespace gv::replay
