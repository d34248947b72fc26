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
/// Writes down `v`, a number the game was given under tag `t`, and gives it on.
template <class T> T noted(Writer& out, Tag t, T v) {
    out.number(t, v);
    return v;
}
/// Writes down `id`, a handle the game was given under tag `t`, and gives it on.
template <class T> T handed(Writer& out, Tag t, T id) {
    out.handle(t, id);
    return id;
}
}  // namespace

RecordingPlatform::RecordingPlatform(Platform& inner, const std::string& path, const Header& header, Secrets secrets)
    : ForwardPlatform(inner), files_(inner.files()), secrets_(std::move(secrets)), canvas_(inner.canvas(), out_),
      audio_(inner.audio(), out_) {
    if (!out_.open(path, header)) finished_ = true;
}

RecordingPlatform::~RecordingPlatform() { finish(); }

void RecordingPlatform::finish() {
    if (finished_) return;
    finished_ = true;
    out_.finish();
}

void RecordingPlatform::pollInput(InputState& in) {
    inner_.pollInput(in);
    const bool secret = secretEntries_ > 0;
    if (!secret && !in.typedThisFrame.empty()) lastCharSecret_ = false;  // replaced by one in plain
    if (!secret && !lastCharSecret_) {
        out_.input(in);
        return;
    }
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
    out_.input(kept);
}

void RecordingPlatform::secretEntry(bool on) {
    secretEntries_ = std::max(0, secretEntries_ + (on ? 1 : -1));
    sys().secretEntry(on);
}

// ---- drawing and sound: the handles given ----

int RecordingPlatform::RecCanvas::createSurface(int w, int h) {
    return handed(out_, Tag::Surface, inner_.createSurface(w, h));
}

SoundId RecordingPlatform::RecAudio::play(const std::string& cue, int priority, bool loop) {
    return handed(out_, Tag::Sound, inner_.play(cue, priority, loop));
}

SoundId RecordingPlatform::RecAudio::playAt(const std::string& cue, double x, double y, double z, double refDist,
                                            double maxDist, double falloff, bool loop, int priority) {
    return handed(out_, Tag::Sound, inner_.playAt(cue, x, y, z, refDist, maxDist, falloff, loop, priority));
}

bool RecordingPlatform::RecAudio::isPlaying(const std::string& cue) {
    return noted(out_, Tag::Playing, inner_.isPlaying(cue));
}

// ---- HTTP: the ids given and the replies as they arrive ----

long RecordingPlatform::post(const std::string& url, const std::string& body, int timeoutSeconds) {
    return handed(out_, Tag::Request, inner_.http().post(url, body, timeoutSeconds));
}

std::vector<HttpReply> RecordingPlatform::pollReplies() {
    std::vector<HttpReply> got = inner_.http().pollReplies();
    if (!got.empty()) {
        std::vector<HttpReply> kept = got;
        if (secrets_.reply)
            for (HttpReply& r : kept) r.body = secrets_.reply(r.body);
        out_.replies(kept);
    }
    return got;
}

// ---- dialogs: the handles given and the answers ----

int RecordingPlatform::message(const std::string& text) {
    return handed(out_, Tag::Dialog, inner_.dialogs().message(text));
}

int RecordingPlatform::question(const std::string& text) {
    return handed(out_, Tag::Dialog, inner_.dialogs().question(text));
}

int RecordingPlatform::text(const std::string& prompt, const std::string& def) {
    const int id = inner_.dialogs().text(prompt, def);
    out_.handle(Tag::Dialog, id);
    if (secretEntries_ > 0 || (secrets_.secretPrompt && secrets_.secretPrompt(prompt))) secretDialogs_.insert(id);
    return id;
}

int RecordingPlatform::login(const std::string& user, const std::string& pass) {
    return handed(out_, Tag::Dialog, inner_.dialogs().login(user, pass));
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

std::vector<DialogAnswer> RecordingPlatform::pollAnswers() {
    std::vector<DialogAnswer> got = inner_.dialogs().pollAnswers();
    if (!got.empty()) {
        std::vector<DialogAnswer> kept;
        for (const DialogAnswer& a : got) kept.push_back(hidden(a));
        out_.answers(kept);
    }
    return got;
}

// ---- system facts, each read ----

int RecordingPlatform::displayWidth() { return noted(out_, Tag::DisplayW, sys().displayWidth()); }

int RecordingPlatform::displayHeight() { return noted(out_, Tag::DisplayH, sys().displayHeight()); }

int RecordingPlatform::platformCode() { return noted(out_, Tag::PlatformCode, sys().platformCode()); }

bool RecordingPlatform::networkConnected() { return noted(out_, Tag::Network, sys().networkConnected()); }

std::string RecordingPlatform::guestKey() {
    out_.step(Tag::GuestKey);
    return sys().guestKey();
}

Date RecordingPlatform::date() {
    const Date d = sys().date();
    out_.date(d);
    return d;
}

double RecordingPlatform::fpsReal() {
    const double v = sys().fpsReal();
    out_.fpsReal(v);
    return v;
}

// ---- the protected files ----

std::optional<KVMap> RecordingPlatform::hidden(const std::string& name, const std::optional<KVMap>& map) const {
    auto keys = secrets_.fileKeys.find(name);
    if (!map || keys == secrets_.fileKeys.end()) return map;
    KVMap h = *map;
    for (const std::string& k : keys->second) {
        auto it = h.find(k);
        if (it != h.end() && isText(it->second)) it->second = secrets_.hide(asText(it->second));
    }
    return h;
}

std::optional<KVMap> RecordingPlatform::load(const std::string& name) {
    auto map = files_.load(name);
    out_.kvMap(Tag::KvLoad, name, hidden(name, map));
    return map;
}

std::optional<KVMap> RecordingPlatform::inspect(const std::string& name) {
    auto map = files_.inspect(name);
    out_.kvMap(Tag::KvInspect, name, hidden(name, map));
    return map;
}

bool RecordingPlatform::save(const std::string& name, const KVMap& map) {
    const bool ok = files_.save(name, map);
    out_.kvName(Tag::KvSave, name, ok);
    return ok;
}

bool RecordingPlatform::exists(const std::string& name) {
    const bool e = files_.exists(name);
    out_.kvName(Tag::KvExists, name, e);
    return e;
}

bool RecordingPlatform::writable() { return noted(out_, Tag::KvWritable, files_.writable()); }

void RecordingPlatform::remove(const std::string& name) {
    files_.remove(name);
    out_.kvRemove(name);
}

}  // namespace gv::replay
