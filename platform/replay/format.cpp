// platform/replay/format.cpp: writing and reading the replay file (docs/replay-format.md).
#include "platform/replay/format.hpp"
#include "engine/world.hpp"
#include <array>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>

namespace gv::replay {

namespace {

/// The bit of a tag byte that says "the same value as the last read of this tag".
constexpr std::uint8_t kSame = 0x80;
/// Written to disk once this much is buffered, and at least every this many frames.
constexpr std::size_t kFlushBytes = 64 * 1024;
constexpr long kFlushFrames = 256;
/// The most keys or buttons one frame can hold down, as read back.
constexpr std::uint64_t kMaxSet = 512;
/// The longest last character (one character, in UTF-8) and the most typed in one frame, as read
/// back: the input is handed to the game whole every frame.
constexpr std::uint64_t kMaxLastChar = 64;
constexpr std::uint64_t kMaxTyped = 64 * 1024;

// Which parts of the input changed, in an Input record's mask.
enum : std::uint32_t {
    kPointer = 1 << 0,
    kButton = 1 << 1,
    kKeysDown = 1 << 2,
    kKeysPressed = 1 << 3,
    kKeysReleased = 1 << 4,
    kLastChar = 1 << 5,
    kTyped = 1 << 6,
    kStick = 1 << 7,
    kPadDown = 1 << 8,
    kPadPressed = 1 << 9,
    kPadReleased = 1 << 10,
    kBackground = 1 << 11,
    kAllInput = (1 << 12) - 1,
};

void putVar(std::string& o, std::uint64_t v) {
    while (v >= 0x80) {
        o.push_back(static_cast<char>((v & 0x7F) | 0x80));
        v >>= 7;
    }
    o.push_back(static_cast<char>(v));
}
std::uint64_t zig(std::int64_t v) { return (static_cast<std::uint64_t>(v) << 1) ^ static_cast<std::uint64_t>(v >> 63); }
std::int64_t unzig(std::uint64_t v) { return static_cast<std::int64_t>(v >> 1) ^ -static_cast<std::int64_t>(v & 1); }
void putSigned(std::string& o, std::int64_t v) { putVar(o, zig(v)); }
void putU64(std::string& o, std::uint64_t v) {
    for (int i = 0; i < 8; ++i) o.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
void putF64(std::string& o, double d) {
    std::uint64_t v;
    std::memcpy(&v, &d, sizeof v);
    putU64(o, v);
}
void putStr(std::string& o, const std::string& s) {
    putVar(o, s.size());
    o += s;
}
void putSet(std::string& o, const std::set<int>& s) {
    putVar(o, s.size());
    for (int k : s) putSigned(o, k);
}

const std::array<std::uint32_t, 256>& crcTable() {
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    return table;
}

/// Why a file cannot be read, with the byte where it was found.
struct Bad {
    std::string why;
};

/// Reads the stream with every length and count checked against what is left.
class Cursor {
public:
    explicit Cursor(const std::string& b, std::size_t from = 0) : b_(b), pos_(from) {}
    std::size_t at() const { return pos_; }
    std::size_t left() const { return b_.size() - pos_; }
    bool done() const { return pos_ >= b_.size(); }

    std::uint8_t byte() {
        need(1);
        return static_cast<std::uint8_t>(b_[pos_++]);
    }
    std::uint64_t var() {
        std::uint64_t v = 0;
        for (int shift = 0; shift < 64; shift += 7) {
            const std::uint8_t c = byte();
            v |= static_cast<std::uint64_t>(c & 0x7F) << shift;
            if (!(c & 0x80)) return v;
        }
        throw damaged("a number runs on too long");
    }
    std::int64_t sgn() { return unzig(var()); }
    int integer() {
        const std::int64_t v = sgn();
        if (v < INT32_MIN || v > INT32_MAX) throw damaged("a number out of range");
        return static_cast<int>(v);
    }
    std::uint64_t u64() {
        need(8);
        std::uint64_t v = 0;
        for (int i = 0; i < 8; ++i) v |= static_cast<std::uint64_t>(static_cast<std::uint8_t>(b_[pos_ + i])) << (8 * i);
        pos_ += 8;
        return v;
    }
    double f64() {
        const std::uint64_t v = u64();
        double d;
        std::memcpy(&d, &v, sizeof d);
        if (!std::isfinite(d)) throw damaged("a number that is not finite");
        return d;
    }
    std::string str(std::uint64_t most = UINT64_MAX) {
        const std::uint64_t n = var();
        if (n > most) throw damaged("a text too long");
        if (n > left()) throw shortOf();
        std::string s = b_.substr(pos_, n);
        pos_ += n;
        return s;
    }
    std::uint64_t count(std::uint64_t most) {
        const std::uint64_t n = var();
        if (n > most) throw damaged("a count too large");
        if (n > left()) throw shortOf();
        return n;
    }
    std::set<int> set() {
        std::set<int> s;
        for (std::uint64_t n = count(kMaxSet); n > 0; --n) s.insert(integer());
        return s;
    }
    bool flag() {
        const std::uint8_t f = byte();
        if (f > 1) throw damaged("a flag that is neither 0 nor 1");
        return f == 1;
    }
    Bad damaged(const std::string& what) const {
        return Bad{"damaged at byte " + std::to_string(pos_) + ": " + what};
    }
    Bad shortOf() const { return Bad{"it ends early, at byte " + std::to_string(b_.size()) + " (the recording did not finish)"}; }

private:
    void need(std::size_t n) {
        if (n > left()) throw shortOf();
    }
    const std::string& b_;
    std::size_t pos_;
};

/// Applies one Input record to `in`, the input as of the record before, in place.
void readInput(Cursor& c, InputState& in) {
    const std::uint64_t mask = c.var();
    if (mask & ~static_cast<std::uint64_t>(kAllInput)) throw c.damaged("an input record with unknown parts");
    if (mask == 0) throw c.damaged("an input record that changes nothing");
    if (mask & kPointer) {
        in.pointerX = c.f64();
        in.pointerY = c.f64();
    }
    if (mask & kButton) {
        const std::uint8_t b = c.byte();
        if (b > 7) throw c.damaged("a button state out of range");
        in.held = b & 1;
        in.pressed = b & 2;
        in.released = b & 4;
    }
    if (mask & kKeysDown) in.keysDown = c.set();
    if (mask & kKeysPressed) in.keysPressed = c.set();
    if (mask & kKeysReleased) in.keysReleased = c.set();
    if (mask & kLastChar) in.lastChar = c.str(kMaxLastChar);
    if (mask & kTyped) in.typedThisFrame = c.str(kMaxTyped);
    if (mask & kStick) {
        in.stickH = c.f64();
        in.stickV = c.f64();
    }
    if (mask & kPadDown) in.padDown = c.set();
    if (mask & kPadPressed) in.padPressed = c.set();
    if (mask & kPadReleased) in.padReleased = c.set();
    if (mask & kBackground) in.background = c.flag();
}

std::optional<KVMap> readMap(Cursor& c) {
    if (!c.flag()) return std::nullopt;
    KVMap m;
    for (std::uint64_t n = c.count(1u << 20); n > 0; --n) {
        std::string key = c.str();
        const std::uint8_t type = c.byte();
        if (type == 0) m[key] = c.f64();
        else if (type == 1) m[key] = c.str();
        else throw c.damaged("a file value of unknown type");
    }
    return m;
}

}  // namespace

void applyInput(const Replay& replay, std::uint32_t ref, InputState& state) {
    // Checked whole when the file was read: the same bytes read the same way cannot fail.
    Cursor c(replay.inputs, ref);
    readInput(c, state);
}

std::uint32_t crc32(std::uint32_t crc, const void* data, std::size_t n) {
    const auto& t = crcTable();
    const auto* p = static_cast<const unsigned char*>(data);
    crc = ~crc;
    for (std::size_t i = 0; i < n; ++i) crc = t[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

const char* tagName(Tag t) {
    switch (t) {
    case Tag::Frame: return "the next frame";
    case Tag::DisplayChanged: return "a display change";
    case Tag::Command: return "a driver command";
    case Tag::Input: return "the frame's input";
    case Tag::Replies: return "HTTP replies";
    case Tag::Answers: return "dialog answers";
    case Tag::DisplayW: return "the display's width";
    case Tag::DisplayH: return "the display's height";
    case Tag::PlatformCode: return "the platform code";
    case Tag::Network: return "the network state";
    case Tag::Date: return "the date";
    case Tag::FpsReal: return "the measured frame rate";
    case Tag::GuestKey: return "a guest key";
    case Tag::Surface: return "a new surface";
    case Tag::Sound: return "a sound's handle";
    case Tag::Playing: return "whether a cue plays";
    case Tag::Request: return "an HTTP request's id";
    case Tag::Dialog: return "a dialog's handle";
    case Tag::KvLoad: return "a protected file's load";
    case Tag::KvInspect: return "a protected file's inspection";
    case Tag::KvSave: return "a protected file's save";
    case Tag::KvExists: return "whether a protected file exists";
    case Tag::KvWritable: return "whether protected files can be written";
    case Tag::KvRemove: return "a protected file's removal";
    case Tag::End: return "the end of the recording";
    }
    return "an unknown record";
}

// ---- Writer -----------------------------------------------------------------

Writer::~Writer() {
    if (file_) std::fclose(file_);
}

bool Writer::open(const std::string& path, const Header& h) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return false;
    file_ = ::fdopen(fd, "wb");
    if (!file_) {
        ::close(fd);
        return false;
    }
    path_ = path;
    std::string head;
    putU64(head, h.seed);
    putF64(head, h.fps);
    putStr(head, h.room);
    putStr(head, h.backend);
    putStr(head, h.program);
    putStr(head, h.identity);
    std::string out(kMagic, sizeof kMagic);
    out.push_back(static_cast<char>(kVersion));
    putStr(out, head);
    put(out);
    return true;
}

/// The end record and checksum: a tag, the frame count (a var of at most 10 bytes) and 4 bytes.
constexpr std::size_t kEndBytes = 1 + 10 + 4;

void Writer::put(const std::string& bytes) {
    if (!file_) return;
    if (total_ + bytes.size() + kEndBytes > limit_) {
        endAtLastFrame();
        return;
    }
    crc_ = crc32(crc_, bytes.data(), bytes.size());
    buf_ += bytes;
    total_ += bytes.size();
    if (buf_.size() >= kFlushBytes) flushSome();
}

void Writer::flushSome() {
    if (!file_ || buf_.empty()) return;
    if (std::fwrite(buf_.data(), 1, buf_.size(), file_) != buf_.size() || std::fflush(file_) != 0) {
        // a full disk: the rest could not be a whole replay either, so nothing more is written
        failed_ = true;
        close();
        return;
    }
    flushed_ += buf_.size();
    buf_.clear();
}

void Writer::close() {
    if (!file_) return;
    if (std::fclose(file_) != 0) failed_ = true;
    file_ = nullptr;
}

void Writer::endAtLastFrame() {
    // Back to where the last frame began: what it had put so far goes, whether still buffered
    // or already on disk, so the file ends with whole frames and plays to its end.
    if (boundary_ >= flushed_) {
        buf_.resize(boundary_ - flushed_);
    } else {
        if (::ftruncate(::fileno(file_), static_cast<off_t>(boundary_)) != 0 ||
            std::fseek(file_, static_cast<long>(boundary_), SEEK_SET) != 0) {
            failed_ = true;
            close();
            return;
        }
        buf_.clear();
        flushed_ = boundary_;
    }
    total_ = boundary_;
    crc_ = crcAtBoundary_;
    frames_ = framesAtBoundary_;
    cut_ = true;
    finish();
}

void Writer::step(Tag t) {
    if (t == Tag::Frame && file_) {
        boundary_ = total_;
        crcAtBoundary_ = crc_;
        framesAtBoundary_ = frames_;
    }
    put(std::string(1, static_cast<char>(t)));
    if (!file_) return;
    if (t == Tag::Frame && ++frames_ % kFlushFrames == 0) flushSome();
}

void Writer::command(const std::string& line) {
    std::string o(1, static_cast<char>(Tag::Command));
    putStr(o, line);
    put(o);
}

void Writer::input(const InputState& in) {
    std::uint32_t mask = 0;
    if (in.pointerX != last_.pointerX || in.pointerY != last_.pointerY) mask |= kPointer;
    if (in.held != last_.held || in.pressed != last_.pressed || in.released != last_.released) mask |= kButton;
    if (in.keysDown != last_.keysDown) mask |= kKeysDown;
    if (in.keysPressed != last_.keysPressed) mask |= kKeysPressed;
    if (in.keysReleased != last_.keysReleased) mask |= kKeysReleased;
    if (in.lastChar != last_.lastChar) mask |= kLastChar;
    if (in.typedThisFrame != last_.typedThisFrame) mask |= kTyped;
    if (in.stickH != last_.stickH || in.stickV != last_.stickV) mask |= kStick;
    if (in.padDown != last_.padDown) mask |= kPadDown;
    if (in.padPressed != last_.padPressed) mask |= kPadPressed;
    if (in.padReleased != last_.padReleased) mask |= kPadReleased;
    if (in.background != last_.background) mask |= kBackground;
    if (!mask) return;
    std::string o(1, static_cast<char>(Tag::Input));
    putVar(o, mask);
    if (mask & kPointer) {
        putF64(o, in.pointerX);
        putF64(o, in.pointerY);
    }
    if (mask & kButton) o.push_back(static_cast<char>((in.held ? 1 : 0) | (in.pressed ? 2 : 0) | (in.released ? 4 : 0)));
    if (mask & kKeysDown) putSet(o, in.keysDown);
    if (mask & kKeysPressed) putSet(o, in.keysPressed);
    if (mask & kKeysReleased) putSet(o, in.keysReleased);
    if (mask & kLastChar) putStr(o, in.lastChar);
    if (mask & kTyped) putStr(o, in.typedThisFrame);
    if (mask & kStick) {
        putF64(o, in.stickH);
        putF64(o, in.stickV);
    }
    if (mask & kPadDown) putSet(o, in.padDown);
    if (mask & kPadPressed) putSet(o, in.padPressed);
    if (mask & kPadReleased) putSet(o, in.padReleased);
    if (mask & kBackground) o.push_back(in.background ? 1 : 0);
    put(o);
    last_ = in;
}

void Writer::replies(const std::vector<HttpReply>& r) {
    if (r.empty()) return;
    std::string o(1, static_cast<char>(Tag::Replies));
    putVar(o, r.size());
    for (const HttpReply& h : r) {
        putSigned(o, h.id);
        putSigned(o, h.status);
        putStr(o, h.body);
    }
    put(o);
}

void Writer::answers(const std::vector<DialogAnswer>& a) {
    if (a.empty()) return;
    std::string o(1, static_cast<char>(Tag::Answers));
    putVar(o, a.size());
    for (const DialogAnswer& d : a) {
        putSigned(o, d.id);
        o.push_back(d.ok ? 1 : 0);
        putStr(o, d.result);
        putStr(o, d.username);
        putStr(o, d.password);
    }
    put(o);
}

void Writer::number(Tag t, std::int64_t v) {
    const auto i = static_cast<std::uint8_t>(t);
    if (haveNumber_[i] && lastNumber_[i] == v) {
        put(std::string(1, static_cast<char>(i | kSame)));
        return;
    }
    haveNumber_[i] = true;
    lastNumber_[i] = v;
    std::string o(1, static_cast<char>(i));
    putSigned(o, v);
    put(o);
}

void Writer::handle(Tag t, std::int64_t v) {
    const auto i = static_cast<std::uint8_t>(t);
    std::string o(1, static_cast<char>(i));
    // handles mostly count up: one byte each; the difference wraps, as the reader undoes it
    putSigned(o, static_cast<std::int64_t>(static_cast<std::uint64_t>(v) - static_cast<std::uint64_t>(lastNumber_[i])));
    lastNumber_[i] = v;
    put(o);
}

void Writer::date(const Date& d) {
    const auto i = static_cast<std::uint8_t>(Tag::Date);
    if (haveDate_ && d.year == lastDate_.year && d.month == lastDate_.month && d.day == lastDate_.day) {
        put(std::string(1, static_cast<char>(i | kSame)));
        return;
    }
    haveDate_ = true;
    lastDate_ = d;
    std::string o(1, static_cast<char>(i));
    putSigned(o, d.year);
    putSigned(o, d.month);
    putSigned(o, d.day);
    put(o);
}

void Writer::fpsReal(double v) {
    const auto i = static_cast<std::uint8_t>(Tag::FpsReal);
    if (haveFps_ && v == lastFps_) {
        put(std::string(1, static_cast<char>(i | kSame)));
        return;
    }
    haveFps_ = true;
    lastFps_ = v;
    std::string o(1, static_cast<char>(i));
    putF64(o, std::isfinite(v) ? v : 0);
    put(o);
}

void Writer::kvMap(Tag t, const std::string& name, const std::optional<KVMap>& map) {
    std::string o(1, static_cast<char>(t));
    putStr(o, name);
    o.push_back(map ? 1 : 0);
    if (map) {
        putVar(o, map->size());
        for (const auto& [k, v] : *map) {
            putStr(o, k);
            if (isText(v)) {
                o.push_back(1);
                putStr(o, asText(v));
            } else {
                o.push_back(0);
                const double d = asNumber(v);
                putF64(o, std::isfinite(d) ? d : 0);
            }
        }
    }
    put(o);
}

void Writer::kvName(Tag t, const std::string& name, bool result) {
    std::string o(1, static_cast<char>(t));
    putStr(o, name);
    o.push_back(result ? 1 : 0);
    put(o);
}

void Writer::kvRemove(const std::string& name) {
    std::string o(1, static_cast<char>(Tag::KvRemove));
    putStr(o, name);
    put(o);
}

void Writer::finish() {
    if (!file_) return;
    // the end record always fits: put leaves room for it under the limit
    std::string o(1, static_cast<char>(Tag::End));
    putVar(o, static_cast<std::uint64_t>(frames_));
    crc_ = crc32(crc_, o.data(), o.size());
    buf_ += o;
    for (int i = 0; i < 4; ++i) buf_.push_back(static_cast<char>((crc_ >> (8 * i)) & 0xFF));
    flushSome();
    close();
}

std::string Writer::closedCopy() {
    if (!file_) return "";
    flushSome();
    std::ifstream in(path_, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // a file moved or cut under the recording is not what was written
    if (bytes.size() != flushed_) return "";
    std::string o(1, static_cast<char>(Tag::End));
    putVar(o, static_cast<std::uint64_t>(frames_));
    const std::uint32_t crc = crc32(crc_, o.data(), o.size());
    bytes += o;
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<char>((crc >> (8 * i)) & 0xFF));
    return bytes;
}

// ---- Reader -----------------------------------------------------------------

std::optional<Replay> parseReplay(const std::string& bytes, std::string& why) {
    if (bytes.size() < sizeof kMagic || std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0) {
        why = "not a replay file (it does not begin as one)";
        return std::nullopt;
    }
    Replay r;
    Cursor c(bytes);
    try {
        for (std::size_t i = 0; i < sizeof kMagic; ++i) c.byte();
        const int version = c.byte();
        if (version > kVersion)
            throw Bad{"a replay of format " + std::to_string(version) + ", newer than this program reads (" +
                      std::to_string(kVersion) + "): play it with a newer version"};
        if (version < 1) throw c.damaged("format 0 does not exist");
        {
            const std::string head = c.str();
            Cursor h(head);
            r.header.seed = h.u64();
            r.header.fps = h.f64();
            r.header.room = h.str();
            r.header.backend = h.str();
            r.header.program = h.str();
            if (version >= 3) r.header.identity = h.str();
            // below one frame a second a replay would sleep for minutes between frames
            if (!(r.header.fps >= World::kMinFps && r.header.fps <= World::kMaxFps))
                throw c.damaged("a frame rate out of range");
        }
        InputState input;
        std::int64_t last[128] = {};
        bool have[128] = {};
        Date lastDate;
        double lastFps = 0;
        for (;;) {
            const std::size_t start = c.at();
            const std::uint8_t raw = c.byte();
            const bool same = raw & kSame;
            const Tag t = static_cast<Tag>(raw & ~kSame);
            const auto ti = static_cast<std::uint8_t>(t);
            Item it;
            it.tag = t;
            auto noSame = [&] {
                if (same) throw Bad{"damaged at byte " + std::to_string(start) + ": an unknown record"};
            };
            auto sameAsLast = [&]() -> bool {
                if (!same) return false;
                if (!have[ti]) throw Bad{"damaged at byte " + std::to_string(start) + ": a repeat of nothing"};
                return true;
            };
            switch (t) {
            case Tag::Frame:
                noSame();
                ++r.frames;
                break;
            case Tag::DisplayChanged:
            case Tag::GuestKey:
                noSame();
                break;
            case Tag::Command:
                noSame();
                it.ref = static_cast<std::uint32_t>(r.texts.size());
                r.texts.push_back(c.str());
                break;
            case Tag::Input: {
                noSame();
                const std::size_t from = c.at();
                readInput(c, input);  // checked now; kept as written, applied as the replay plays
                it.ref = static_cast<std::uint32_t>(r.inputs.size());
                r.inputs.append(bytes, from, c.at() - from);
                break;
            }
            case Tag::Replies: {
                noSame();
                std::vector<HttpReply> list;
                for (std::uint64_t n = c.count(1u << 16); n > 0; --n) {
                    HttpReply h;
                    h.id = c.sgn();
                    h.status = c.integer();
                    h.body = c.str();
                    list.push_back(std::move(h));
                }
                if (list.empty()) throw c.damaged("an empty reply list");
                it.ref = static_cast<std::uint32_t>(r.replies.size());
                r.replies.push_back(std::move(list));
                break;
            }
            case Tag::Answers: {
                noSame();
                std::vector<DialogAnswer> list;
                for (std::uint64_t n = c.count(1u << 16); n > 0; --n) {
                    DialogAnswer a;
                    a.id = c.integer();
                    a.ok = c.flag();
                    a.result = c.str();
                    a.username = c.str();
                    a.password = c.str();
                    list.push_back(std::move(a));
                }
                if (list.empty()) throw c.damaged("an empty answer list");
                it.ref = static_cast<std::uint32_t>(r.answers.size());
                r.answers.push_back(std::move(list));
                break;
            }
            case Tag::DisplayW:
            case Tag::DisplayH:
            case Tag::PlatformCode:
            case Tag::Network:
            case Tag::Playing:
            case Tag::KvWritable:
                if (!sameAsLast()) {
                    last[ti] = c.integer();
                    have[ti] = true;
                    if ((t == Tag::Network || t == Tag::Playing || t == Tag::KvWritable) && last[ti] != 0 && last[ti] != 1)
                        throw c.damaged("a flag that is neither 0 nor 1");
                }
                it.n = last[ti];
                break;
            case Tag::Date:
                if (!sameAsLast()) {
                    lastDate.year = c.integer();
                    lastDate.month = c.integer();
                    lastDate.day = c.integer();
                    have[ti] = true;
                }
                it.ref = static_cast<std::uint32_t>(r.dates.size());
                r.dates.push_back(lastDate);
                break;
            case Tag::FpsReal:
                if (!sameAsLast()) {
                    lastFps = c.f64();
                    have[ti] = true;
                }
                it.ref = static_cast<std::uint32_t>(r.reals.size());
                r.reals.push_back(lastFps);
                break;
            case Tag::Surface:
            case Tag::Sound:
            case Tag::Request:
            case Tag::Dialog:
                noSame();
                // the difference wraps as it was written, so no handle is beyond reach
                last[ti] = static_cast<std::int64_t>(static_cast<std::uint64_t>(last[ti]) +
                                                     static_cast<std::uint64_t>(c.sgn()));
                if (t != Tag::Request && t != Tag::Sound && (last[ti] < INT32_MIN || last[ti] > INT32_MAX))
                    throw c.damaged("a handle out of range");
                it.n = last[ti];
                break;
            case Tag::KvLoad:
            case Tag::KvInspect:
                noSame();
                it.ref = static_cast<std::uint32_t>(r.texts.size());
                r.texts.push_back(c.str());
                it.n = static_cast<std::int64_t>(r.maps.size());
                r.maps.push_back(readMap(c));
                break;
            case Tag::KvSave:
            case Tag::KvExists:
                noSame();
                it.ref = static_cast<std::uint32_t>(r.texts.size());
                r.texts.push_back(c.str());
                it.n = c.flag();
                break;
            case Tag::KvRemove:
                noSame();
                it.ref = static_cast<std::uint32_t>(r.texts.size());
                r.texts.push_back(c.str());
                break;
            case Tag::End: {
                noSame();
                r.items.push_back(it);
                const std::uint64_t frames = c.var();
                const std::size_t body = c.at();
                const std::uint64_t stored = [&] {
                    std::uint64_t v = 0;
                    for (int i = 0; i < 4; ++i) v |= static_cast<std::uint64_t>(c.byte()) << (8 * i);
                    return v;
                }();
                if (crc32(0, bytes.data(), body) != stored) throw Bad{"damaged: its checksum does not match"};
                if (frames != static_cast<std::uint64_t>(r.frames)) throw Bad{"damaged: the frame count does not match"};
                if (!c.done()) throw Bad{"damaged: bytes after its end"};
                return r;
            }
            default:
                throw Bad{"damaged at byte " + std::to_string(start) + ": an unknown record"};
            }
            r.items.push_back(it);
        }
    } catch (const Bad& b) {
        why = b.why;
        return std::nullopt;
    }
}

std::optional<Replay> readReplay(const std::string& path, std::string& why) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        why = "cannot be read (" + std::string(std::strerror(errno)) + ")";
        return std::nullopt;
    }
    if (!S_ISREG(st.st_mode)) {
        why = "not a regular file";
        return std::nullopt;
    }
    if (static_cast<std::size_t>(st.st_size) > kMaxFileBytes) {
        why = "larger than any replay (" + std::to_string(kMaxFileBytes >> 20) + " MiB)";
        return std::nullopt;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        why = "cannot be opened";
        return std::nullopt;
    }
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() > kMaxFileBytes) {
        why = "larger than any replay";
        return std::nullopt;
    }
    return parseReplay(bytes, why);
}

}  // namespace gv::replay
