// platform/headless/headless.cpp: the recording backend.
#include "platform/headless/headless.hpp"
#include "engine/assets.hpp"
#include <iostream>
#include <random>

namespace gv {

// Both hooks capture this, so they work only while the object stays at its address. The date is
// read from today at each call, so a later change of today shows in the disk's stamps.
HeadlessPlatform::HeadlessPlatform() {
    disk.log = [this](const std::string& line) { log(line); };
    disk.date = [this] { return dateStamp(today); };
}

// Splits UTF-8 text into characters and queues each as its own entry, which pollInput then hands
// out one a poll.
void HeadlessPlatform::type(const std::string& text) {
    for (size_t i = 0; i < text.size();) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        // The lead byte gives the length: 0x41 is 1 byte, 0xC3 >> 5 is 6 so 2 bytes, 0xE2 >> 4 is
        // 14 so 3, and the rest count as 4. A sequence cut off at the end gives a shorter entry,
        // since substr stops at the end of the text.
        size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : 4;
        typing_.push_back(text.substr(i, n));
        i += n;
    }
}

// Turns what was queued since the last poll into one frame of input. The caller must pass the same
// InputState each time, because the keys and buttons that are down are kept in it between polls.
void HeadlessPlatform::pollInput(InputState& in) {
    in.pointerX = pointerX_;
    in.pointerY = pointerY_;
    // The edges are worked out before held_ changes. A press and release queued together on an
    // idle pointer give pressed, released and held all true for this frame, with held_ false
    // afterwards; a release with nothing held gives no edge.
    in.pressed = pendingPress_ && !held_;
    in.released = pendingRelease_ && (held_ || pendingPress_);
    if (pendingPress_) held_ = true;
    if (pendingRelease_) held_ = false;
    in.held = held_ || in.pressed;
    pendingPress_ = pendingRelease_ = false;

    in.keysPressed.clear();
    in.keysReleased.clear();
    // Keys tapped in the last poll go up before new taps are read, so tapping one key in two polls
    // running gives a release and a fresh press in the second.
    for (int k : releaseNext_) {
        in.keysDown.erase(k);
        in.keysReleased.insert(k);
    }
    releaseNext_.clear();
    // A tap lasts one poll: down now, queued to go up in the next. A key already down gets no
    // second press edge, but the tap still releases it next time.
    for (int k : pendingTap_) {
        if (!in.keysDown.count(k)) in.keysPressed.insert(k);
        in.keysDown.insert(k);
        releaseNext_.push_back(k);
    }
    for (int k : pendingDown_) {
        if (!in.keysDown.count(k)) in.keysPressed.insert(k);
        in.keysDown.insert(k);
    }
    // Runs after the downs, so a key put down and up in the same poll shows both edges and ends up
    // not down. A key that was not down gives no release.
    for (int k : pendingUp_) {
        if (in.keysDown.erase(k)) in.keysReleased.insert(k);
    }
    pendingTap_.clear();
    pendingDown_.clear();
    pendingUp_.clear();
    in.typedThisFrame.clear();
    // One character a poll. With nothing queued typedThisFrame stays empty, while lastChar keeps
    // the previous character.
    if (!typing_.empty()) {
        in.typedThisFrame = typing_.front();
        in.lastChar = typing_.front();
        typing_.pop_front();
    }
    in.stickH = stickH_;
    in.stickV = stickV_;
    in.padPressed.clear();
    in.padReleased.clear();
    // Pad buttons follow the key taps: last poll's go up first, then the new ones go down for one
    // poll.
    for (int b : buttonsUpNext_)
        if (in.padDown.erase(b)) in.padReleased.insert(b);
    buttonsUpNext_.clear();
    for (int b : pendingButtons_) {
        if (!in.padDown.count(b)) in.padPressed.insert(b);
        in.padDown.insert(b);
        buttonsUpNext_.push_back(b);
    }
    pendingButtons_.clear();
    // wentToBackground_ counts for a single poll, so this frame still sees the background even if
    // background_ is already false again.
    in.background = background_ || wentToBackground_;
    wentToBackground_ = false;
}

void HeadlessPlatform::beginDraw() {
    callsThisFrame_ = 0;
    layer_ = Layer::Room;
    target_ = 0;
}

void HeadlessPlatform::endDraw() {
    // Trims entries left from an earlier, longer frame: if the buffer holds 5 and this frame drew
    // 3, it shrinks to 3. The swap then publishes the frame and keeps the old buffer for reuse.
    frameCalls_.resize(callsThisFrame_);
    std::swap(frameCalls_, lastFrame_);
    callsThisFrame_ = 0;
}

Recorded HeadlessPlatform::take() {
    Recorded r = std::move(rec_);
    // A move leaves plain counters as they were and containers unspecified, so a fresh record is
    // assigned. Looping cues and the id counters live outside rec_ and carry on.
    rec_ = Recorded{};
    return r;
}

// Sees looping cues only, as play and playAt enter nothing else in playing_; a one-shot sound is
// never reported.
bool HeadlessPlatform::isPlaying(const std::string& cue) {
    for (auto& [id, c] : playing_)
        if (c == cue) return true;
    return false;
}

// The view is dropped, so recorded coordinates stay as the caller gave them.
void HeadlessPlatform::setView(const View&, double, double) {}

// Hands out the next slot of the frame, growing the buffer only when it is full. Growing can move
// the entries, so the reference must be filled in before the next call to record.
DrawCall& HeadlessPlatform::record(std::string_view op) {
    if (callsThisFrame_ == frameCalls_.size()) frameCalls_.emplace_back();
    DrawCall& c = frameCalls_[callsThisFrame_++];
    // Back to the defaults, keeping the storage the strings and colours already hold.
    c.op = op;
    c.sprite.clear();
    c.font.clear();
    c.text.clear();
    c.frame = 0;
    c.x = c.y = c.x2 = c.y2 = c.angle = 0;
    c.xscale = c.yscale = c.width = 1;
    c.halign = "left";
    c.valign = "top";
    c.colors.clear();
    c.alpha = 1;
    // A surface target overrides the layer set by setLayer; target 0 means drawing straight to
    // that layer.
    c.layer = target_ != 0 ? Layer::Surface : layer_;
    return c;
}

void HeadlessPlatform::sprite(const std::string& sprite, int frame, double x, double y, double xscale,
                              double yscale, double angle, Color color, double alpha) {
    if (!picture) return;
    DrawCall& c = imageCall("sprite", sprite, x, y, xscale, yscale, color, alpha);
    c.frame = frame;
    c.angle = angle;
}

void HeadlessPlatform::background(const std::string& sprite, double x, double y, double xscale, double yscale,
                                  Color color, double alpha) {
    if (!picture) return;
    imageCall("background", sprite, x, y, xscale, yscale, color, alpha);
}

// The part sprite and background share. Frame and angle keep the defaults from record unless the
// caller sets them.
DrawCall& HeadlessPlatform::imageCall(std::string_view op, const std::string& sprite, double x, double y,
                                      double xscale, double yscale, Color color, double alpha) {
    DrawCall& c = record(op);
    c.sprite = sprite;
    c.x = x;
    c.y = y;
    c.xscale = xscale;
    c.yscale = yscale;
    c.colors.push_back(color);
    c.alpha = alpha;
    return c;
}

void HeadlessPlatform::line(double x1, double y1, double x2, double y2, double width, Color color, double alpha) {
    if (!picture) return;
    DrawCall& c = record("line");
    c.x = x1;
    c.y = y1;
    c.x2 = x2;
    c.y2 = y2;
    c.width = width;
    c.colors.push_back(color);
    c.alpha = alpha;
}

void HeadlessPlatform::rect(double x1, double y1, double x2, double y2, Color color, double alpha) {
    if (!picture) return;
    DrawCall& c = record("rect");
    c.x = x1;
    c.y = y1;
    c.x2 = x2;
    c.y2 = y2;
    c.colors.push_back(color);
    c.alpha = alpha;
}

namespace {
std::string_view hname(HAlign h) { return h == HAlign::Left ? "left" : h == HAlign::Center ? "center" : "right"; }
std::string_view vname(VAlign v) { return v == VAlign::Top ? "top" : v == VAlign::Middle ? "middle" : "bottom"; }
}  // namespace

// Takes the font and alignment in force at this moment. Colours are left to the caller: one for
// plain or transformed text, four for text4.
DrawCall& HeadlessPlatform::textCall(double x, double y, const std::string& text, double alpha) {
    DrawCall& c = record("text");
    c.font = font_;
    c.text = text;
    c.x = x;
    c.y = y;
    c.halign = hname(halign_);
    c.valign = vname(valign_);
    c.alpha = alpha;
    return c;
}

void HeadlessPlatform::text(double x, double y, const std::string& text, Color color, double alpha) {
    if (!picture) return;
    DrawCall& c = textCall(x, y, text, alpha);
    c.colors.push_back(color);
}

void HeadlessPlatform::text4(double x, double y, const std::string& text, Color c1, Color c2, Color c3, Color c4,
                             double alpha) {
    if (!picture) return;
    DrawCall& c = textCall(x, y, text, alpha);
    c.colors.assign({c1, c2, c3, c4});
}

void HeadlessPlatform::textTransformed(double x, double y, const std::string& text, double xscale, double yscale,
                                       double angle, Color color, double alpha) {
    if (!picture) return;
    DrawCall& c = textCall(x, y, text, alpha);
    c.xscale = xscale;
    c.yscale = yscale;
    c.angle = angle;
    c.colors.push_back(color);
}

int HeadlessPlatform::createSurface(int w, int h) {
    int id = nextSurface_++;
    surfaces_[id] = {w, h};
    return id;
}

void HeadlessPlatform::surface(int surface, double x, double y, double xscale, double yscale, Color color,
                               double alpha) {
    if (!picture) return;
    DrawCall& c = record("surface");
    // The surface's id travels in the frame field.
    c.frame = surface;
    c.x = x;
    c.y = y;
    c.xscale = xscale;
    c.yscale = yscale;
    c.colors.push_back(color);
    c.alpha = alpha;
}

void HeadlessPlatform::freeSurface(int surface) {
    surfaces_.erase(surface);
    // Freeing the current target falls back to 0, so later calls are recorded under layer_ again.
    if (target_ == surface) target_ = 0;
}

// No pixels are copied: only the size and origin are registered, with one entry each in files and
// masks so the two lists stay the same length.
void HeadlessPlatform::spriteFromSurface(const std::string& name, int surface, int, int, int w, int h, double ox,
                                         double oy) {
    (void)surface;
    SpriteInfo s;
    s.name = name;
    s.width = w;
    s.height = h;
    s.originX = ox;
    s.originY = oy;
    s.precise = false;
    s.files.push_back("");
    s.masks.emplace_back();
    assets().addSprite(std::move(s));
}

void HeadlessPlatform::deleteSprite(const std::string& name) { assets().removeSprite(name); }

SoundId HeadlessPlatform::play(const std::string& cue, int priority, bool loop) {
    SoundId id = nextSound_++;
    rec_.sounds.push_back({cue, false, 0, 0, priority, loop, std::nullopt, id});
    if (loop) playing_[id] = cue;
    return id;
}

// Like play, but notes the position; the four unnamed numbers are dropped.
SoundId HeadlessPlatform::playAt(const std::string& cue, double x, double y, double, double, double, double,
                                 bool loop, int priority) {
    SoundId id = nextSound_++;
    rec_.sounds.push_back({cue, true, x, y, priority, loop, std::nullopt, id});
    if (loop) playing_[id] = cue;
    return id;
}

// Only the first gain of a sound is kept: 0.5 followed by 0.2 leaves 0.5. Sounds already handed
// over by take are no longer found.
void HeadlessPlatform::setGain(SoundId id, double gain) {
    for (auto& s : rec_.sounds)
        if (s.id == id && !s.gain) s.gain = gain;
}

void HeadlessPlatform::stop(const std::string& cue) {
    rec_.stopped.push_back(cue);
    // erase returns the next iterator, so the loop can remove every matching cue as it goes. The
    // stop itself is noted even when nothing matched.
    for (auto it = playing_.begin(); it != playing_.end();)
        it = it->second == cue ? playing_.erase(it) : std::next(it);
}

void HeadlessPlatform::stopAll() {
    ++rec_.stoppedAll;
    playing_.clear();
}

// Only counted: playing_ is untouched, so isPlaying still answers true for a paused loop.
void HeadlessPlatform::pauseAll() { ++rec_.paused; }
void HeadlessPlatform::resumeAll() { ++rec_.resumed; }

// The request is noted either way. With live set, the number returned is the one live gives, and
// nextRequest_ does not advance.
long HeadlessPlatform::post(const std::string& url, const std::string& body, int timeoutSeconds) {
    rec_.requests.emplace_back(url, body);
    if (live) return live->post(url, body, timeoutSeconds);
    return nextRequest_++;
}

std::string HeadlessPlatform::guestKey() {
    // Each key from a stream of its own, so that one key does not depend on how many random
    // words another took: the n-th key of a seed is always the same.
    std::seed_seq seq{keySeed, keySeed >> 32, ++keysMade_};
    // seed_seq keeps 32 bits of each value, which is why keySeed goes in as two halves beside the
    // key count.
    std::mt19937_64 gen(seq);
    unsigned char bytes[kGuestKeyBytes];
    // One draw a byte, keeping the top 8 of its 64 bits, so the shift leaves 0 to 255.
    for (unsigned char& b : bytes) b = static_cast<unsigned char>(gen() >> 56);
    return guestKeyText(bytes);
}

// Queues a reply for the next pollReplies. Its first field is 0, not a number returned by post.
void HeadlessPlatform::reply(int status, const std::string& body) {
    replies_.push_back(HttpReply{0, status, body});
}

// Queued replies come first, then those of live if it is set. The queue is emptied, so each is
// delivered once.
std::vector<HttpReply> HeadlessPlatform::pollReplies() {
    std::vector<HttpReply> out(replies_.begin(), replies_.end());
    replies_.clear();
    if (live)
        for (auto& r : live->pollReplies()) out.push_back(std::move(r));
    return out;
}

// Never waits: it notes the dialog and returns its id, and answers are collected later through
// pollAnswers. A message is also listed in messages.
int HeadlessPlatform::openDialog(const std::string& type, const std::string& text, const std::string& def) {
    int id = nextDialog_++;
    rec_.dialogs.push_back({id, type, text, def});
    if (type == "message") rec_.messages.push_back(text);
    return id;
}

int HeadlessPlatform::message(const std::string& text) { return openDialog("message", text, ""); }
int HeadlessPlatform::question(const std::string& text) { return openDialog("question", text, ""); }
int HeadlessPlatform::text(const std::string& prompt, const std::string& def) { return openDialog("text", prompt, def); }
int HeadlessPlatform::login(const std::string& user, const std::string& pass) {
    (void)pass;  // a default password is never recorded
    return openDialog("login", "", user);
}

std::vector<DialogAnswer> HeadlessPlatform::pollAnswers() {
    std::vector<DialogAnswer> out = std::move(answers_);
    answers_.clear();
    return out;
}

void HeadlessPlatform::log(const std::string& line) {
    rec_.log.push_back(line);
    if (echoLog) std::cerr << line << "\n";
}

// ---- what only sets state, or is only noted down ----

void HeadlessPlatform::setLayer(Layer layer) { layer_ = layer; }
void HeadlessPlatform::setBackdrop(Color color) { backdrop = color; }
// Font and alignment last until set again; beginDraw resets only the layer and the target.
void HeadlessPlatform::setFont(const std::string& font) { font_ = font; }
void HeadlessPlatform::setAlign(HAlign h, VAlign v) {
    halign_ = h;
    valign_ = v;
}
const std::string& HeadlessPlatform::font() const { return font_; }
void HeadlessPlatform::setTarget(int surface) { target_ = surface; }
void HeadlessPlatform::listener(double, double, double, double, double, double, double, double, double) {}

int HeadlessPlatform::displayWidth() { return displayW; }
int HeadlessPlatform::displayHeight() { return displayH; }
int HeadlessPlatform::platformCode() { return platform; }
bool HeadlessPlatform::networkConnected() { return network; }
Date HeadlessPlatform::date() { return today; }
double HeadlessPlatform::fpsReal() { return measuredFps; }
void HeadlessPlatform::openUrl(const std::string& url) { rec_.urls.push_back(url); }
void HeadlessPlatform::setTileTitle(const std::string& text) { rec_.tiles.push_back(text); }
// Ignored, so displayWidth and displayHeight go on returning displayW and displayH.
void HeadlessPlatform::setWindowSize(int, int) {}

void HeadlessPlatform::particlesEmitted(const std::string& type, int n, double x, double y) {
    rec_.particles.push_back({type, n, x, y});
}
void HeadlessPlatform::roomEntered(const std::string& name) { rec_.rooms.push_back(name); }
void HeadlessPlatform::fileWritten(const std::string& name) { rec_.files.push_back(name); }
// A running balance, not a flag: two calls with true and one with false leave it one higher than
// before.
void HeadlessPlatform::secretEntry(bool on) { secretEntries += on ? 1 : -1; }

}  // namespace gv
