// platform/replay/player.cpp: the recorded values given back, call by call.
#include "platform/replay/player.hpp"

namespace gv::replay {

ReplayPlatform::ReplayPlatform(Platform& inner, const Replay& replay)
    : ForwardPlatform(inner), replay_(replay), canvas_(inner.canvas(), *this), audio_(inner.audio(), *this) {}

ReplayPlatform::~ReplayPlatform() = default;

void ReplayPlatform::mismatch(const std::string& asked) const {
    const std::string holds =
        pos_ < replay_.items.size() ? tagName(replay_.items[pos_].tag) : std::string("nothing more");
    throw Mismatch("at frame " + std::to_string(frames_) + " the game asked for " + asked + " where the replay holds " +
                   holds + ": it was recorded by a game that plays differently (another version?)");
}

const Item& ReplayPlatform::take(Tag t) {
    if (pos_ >= replay_.items.size() || replay_.items[pos_].tag != t) mismatch(tagName(t));
    return replay_.items[pos_++];
}

const Item* ReplayPlatform::takeIf(Tag t) {
    if (pos_ < replay_.items.size() && replay_.items[pos_].tag == t) return &replay_.items[pos_++];
    return nullptr;
}

const Item& ReplayPlatform::takeFile(Tag t, const std::string& name) {
    if (pos_ < replay_.items.size() && replay_.items[pos_].tag == t && replay_.texts[replay_.items[pos_].ref] != name)
        mismatch(std::string(tagName(t)) + " of " + name);
    return take(t);
}

ReplayPlatform::Step ReplayPlatform::next(std::string& line) {
    if (pos_ >= replay_.items.size()) return Step::End;
    const Item& it = replay_.items[pos_];
    switch (it.tag) {
    case Tag::Frame:
        ++pos_;
        ++frames_;
        return Step::Frame;
    case Tag::DisplayChanged:
        ++pos_;
        return Step::DisplayChanged;
    case Tag::Command:
        ++pos_;
        line = replay_.texts[it.ref];
        return Step::Command;
    case Tag::End:
        return Step::End;
    default:
        throw Mismatch("at frame " + std::to_string(frames_) + " the replay holds " + tagName(it.tag) +
                       " that the game never asked for: it was recorded by a game that plays differently "
                       "(another version?)");
    }
}

void ReplayPlatform::pollInput(InputState& in) {
    inner_.pollInput(scratch_);  // keeps the backend's own events flowing (a window's close)
    if (const Item* it = takeIf(Tag::Input)) applyInput(replay_, it->ref, input_);
    in = input_;
}

// ---- drawing and sound: the recorded handles, standing for the backend's own ----

int ReplayPlatform::PlayCanvas::createSurface(int w, int h) {
    const int mine = static_cast<int>(owner_.take(Tag::Surface).n);
    surfaces_.bind(mine, inner_.createSurface(w, h));
    return mine;
}

SoundId ReplayPlatform::PlayAudio::play(const std::string& cue, int priority, bool loop) {
    const SoundId mine = owner_.take(Tag::Sound).n;
    sounds_.bind(mine, inner_.play(cue, priority, loop));
    return mine;
}

SoundId ReplayPlatform::PlayAudio::playAt(const std::string& cue, double x, double y, double z, double refDist,
                                          double maxDist, double falloff, bool loop, int priority) {
    const SoundId mine = owner_.take(Tag::Sound).n;
    sounds_.bind(mine, inner_.playAt(cue, x, y, z, refDist, maxDist, falloff, loop, priority));
    return mine;
}

bool ReplayPlatform::PlayAudio::isPlaying(const std::string&) { return owner_.take(Tag::Playing).n != 0; }

// ---- HTTP and dialogs: nothing goes out, the recorded ids and answers come back ----

long ReplayPlatform::post(const std::string&, const std::string&, int) { return take(Tag::Request).n; }

std::vector<HttpReply> ReplayPlatform::pollReplies() {
    if (const Item* it = takeIf(Tag::Replies)) return replay_.replies[it->ref];
    return {};
}

int ReplayPlatform::message(const std::string&) { return static_cast<int>(take(Tag::Dialog).n); }
int ReplayPlatform::question(const std::string&) { return static_cast<int>(take(Tag::Dialog).n); }
int ReplayPlatform::text(const std::string&, const std::string&) { return static_cast<int>(take(Tag::Dialog).n); }
int ReplayPlatform::login(const std::string&, const std::string&) { return static_cast<int>(take(Tag::Dialog).n); }

std::vector<DialogAnswer> ReplayPlatform::pollAnswers() {
    if (const Item* it = takeIf(Tag::Answers)) return replay_.answers[it->ref];
    return {};
}

// ---- system facts ----

int ReplayPlatform::displayWidth() { return static_cast<int>(take(Tag::DisplayW).n); }
int ReplayPlatform::displayHeight() { return static_cast<int>(take(Tag::DisplayH).n); }
int ReplayPlatform::platformCode() { return static_cast<int>(take(Tag::PlatformCode).n); }
bool ReplayPlatform::networkConnected() { return take(Tag::Network).n != 0; }
Date ReplayPlatform::date() { return replay_.dates[take(Tag::Date).ref]; }
std::string ReplayPlatform::guestKey() {
    // A recording made before guest keys holds none where its game made a guest: it plays on
    // with the placeholder all the same.
    takeIf(Tag::GuestKey);
    return kHiddenKey;
}
double ReplayPlatform::fpsReal() { return replay_.reals[take(Tag::FpsReal).ref]; }

// ---- the protected files: what each read gave; nothing is written ----

std::optional<KVMap> ReplayPlatform::load(const std::string& name) {
    return replay_.maps[static_cast<size_t>(takeFile(Tag::KvLoad, name).n)];
}

std::optional<KVMap> ReplayPlatform::inspect(const std::string& name) {
    return replay_.maps[static_cast<size_t>(takeFile(Tag::KvInspect, name).n)];
}

bool ReplayPlatform::save(const std::string& name, const KVMap&) { return takeFile(Tag::KvSave, name).n != 0; }
bool ReplayPlatform::exists(const std::string& name) { return takeFile(Tag::KvExists, name).n != 0; }
bool ReplayPlatform::writable() { return take(Tag::KvWritable).n != 0; }
void ReplayPlatform::remove(const std::string& name) { takeFile(Tag::KvRemove, name); }

}  // namespace gv::replay
