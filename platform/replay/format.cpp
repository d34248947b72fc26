// platform/replay/format.cpp: writing and reading the replay file (docs/replay-format.md).
#include "platform/replay/format.hpp"
#include "engine/world.hpp"
#include <array>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <type_traits>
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
    // Twelve parts give 0xFFF. A new part needs its bit here as well, or readInput refuses the
    // records that carry it.
    kAllInput = (1 << 12) - 1,
};

// Seven bits a byte, lowest first, with the top bit set on each byte that has another after it:
// 300 becomes 0xAC 0x02, and 127 is still one byte. A full 64-bit value takes ten bytes, which is
// the room kEndBytes keeps for the frame count.
void putVar(std::string& o, std::uint64_t v) {
    while (v >= 0x80) {
        o.push_back(static_cast<char>((v & 0x7F) | 0x80));
        v >>= 7;
    }
    o.push_back(static_cast<char>(v));
}
// Folds the sign into the lowest bit so that small negative numbers stay short as well: 0, -1, 1,
// -2 become 0, 1, 2, 3. Without it -1 would take ten bytes in putVar.
std::uint64_t zig(std::int64_t v) { return (static_cast<std::uint64_t>(v) << 1) ^ static_cast<std::uint64_t>(v >> 63); }
std::int64_t unzig(std::uint64_t v) { return static_cast<std::int64_t>(v >> 1) ^ -static_cast<std::int64_t>(v & 1); }
void putSigned(std::string& o, std::int64_t v) { putVar(o, zig(v)); }
// Lowest byte first by shifting, so the file is the same whatever the machine's byte order.
void putU64(std::string& o, std::uint64_t v) {
    for (int i = 0; i < 8; ++i) o.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
// Stores the bit pattern, not a decimal text, so a finite value reads back exactly as it was.
// Cursor::f64 refuses infinities and NaN, so a caller that may hold one has to replace it first.
void putF64(std::string& o, double d) {
    std::uint64_t v;
    std::memcpy(&v, &d, sizeof v);
    putU64(o, v);
}
// The length counts bytes, not characters, and there is no terminator, so a text may hold zero
// bytes.
void putStr(std::string& o, const std::string& s) {
    putVar(o, s.size());
    o += s;
}
// The set gives its members in ascending order, so equal sets are written as equal bytes.
void putSet(std::string& o, const std::set<int>& s) {
    putVar(o, s.size());
    for (int k : s) putSigned(o, k);
}

/// CRC-32 (the reflected 0xEDB88320, as zlib's) a byte at a time in table 0, and tables 1-7
/// that take eight bytes a step: a replay's checksum runs over every byte it writes and reads.
using CrcTables = std::array<std::array<std::uint32_t, 256>, 8>;
// Filled on the first call and shared from then on; the language makes that first call happen once
// even between threads.
const CrcTables& crcTables() {
    static const CrcTables tables = [] {
        CrcTables t{};
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[0][i] = c;
        }
        // Table k holds what table k-1 gives after one more zero byte. So t[k][i] is the effect of
        // byte i with k bytes still to follow it, which lets crc32 look up eight bytes separately
        // and combine them with xor.
        for (std::size_t k = 1; k < 8; ++k)
            for (std::uint32_t i = 0; i < 256; ++i) t[k][i] = t[0][t[k - 1][i] & 0xFF] ^ (t[k - 1][i] >> 8);
        return t;
    }();
    return tables;
}

/// Why a file cannot be read, with the byte where it was found.
struct Bad {
    // Worded for the user: a Bad thrown while parsing ends in parseReplay, which hands this text
    // back through its own why.
    std::string why;
};

/// Reads the stream with every length and count checked against what is left.
class Cursor {
public:
    // Keeps a reference, so the string must outlive the cursor. A start past the end of the string
    // is not allowed: left() subtracts unsigned and would come out huge.
    explicit Cursor(const std::string& b, std::size_t from = 0) : b_(b), pos_(from) {}
    std::size_t at() const { return pos_; }
    std::size_t left() const { return b_.size() - pos_; }
    bool done() const { return pos_ >= b_.size(); }

    std::uint8_t byte() {
        need(1);
        return static_cast<std::uint8_t>(b_[pos_++]);
    }
    // Undoes putVar: 0xAC 0x02 gives 0x2C + (2 << 7) = 300. The shift reaches 63 at the tenth
    // byte, so a tenth byte that still announces another is damage, and the loop cannot run on
    // through a file of set top bits.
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
    // Range-checked before the cast, so a damaged number is reported and not cut down to some
    // other int.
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
    // Nothing that is not finite gets past here, so the game's arithmetic and comparisons on
    // replayed numbers need not allow for NaN.
    double f64() {
        const std::uint64_t v = u64();
        double d;
        std::memcpy(&d, &v, sizeof d);
        if (!std::isfinite(d)) throw damaged("a number that is not finite");
        return d;
    }
    // The length is tested against both bounds before anything is copied, so a damaged length
    // costs no allocation. A text of exactly the bytes left is accepted.
    std::string str(std::uint64_t most = UINT64_MAX) {
        const std::uint64_t n = var();
        if (n > most) throw damaged("a text too long");
        if (n > left()) throw shortOf();
        std::string s = b_.substr(pos_, n);
        pos_ += n;
        return s;
    }
    // An element takes at least one byte, so a count above the bytes left cannot be honest.
    // Refusing it here stops the caller's loop before it starts.
    std::uint64_t count(std::uint64_t most) {
        const std::uint64_t n = var();
        if (n > most) throw damaged("a count too large");
        if (n > left()) throw shortOf();
        return n;
    }
    // A member that comes twice is simply merged; the count bounds the reads, not the size of the
    // result.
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
    // Returns the error for the caller to throw. The position is where the cursor stands now,
    // which is after the value that was found wrong.
    Bad damaged(const std::string& what) const {
        return Bad{"damaged at byte " + std::to_string(pos_) + ": " + what};
    }
    Bad shortOf() const { return Bad{"it ends early, at byte " + std::to_string(b_.size()) + " (the recording did not finish)"}; }

private:
    // Compared with what is left and not as pos_ + n, a sum that could wrap for a large n.
    void need(std::size_t n) {
        if (n > left()) throw shortOf();
    }
    const std::string& b_;
    std::size_t pos_;
};

/// Applies one Input record to `in`, the input as of the record before, in place.
void readInput(Cursor& c, InputState& in) {
    const std::uint64_t mask = c.var();
    // The parts carry no length of their own, so an unknown one could not be stepped over and
    // whatever follows would be misread.
    if (mask & ~static_cast<std::uint64_t>(kAllInput)) throw c.damaged("an input record with unknown parts");
    // Writer::input leaves the record out when nothing changed, so an empty mask cannot come from
    // it.
    if (mask == 0) throw c.damaged("an input record that changes nothing");
    if (mask & kPointer) {
        in.pointerX = c.f64();
        in.pointerY = c.f64();
    }
    if (mask & kButton) {
        // Three flags in one byte, as Writer::input packs them: 3 is held and pressed but not
        // released, and 7 is the highest value possible.
        const std::uint8_t b = c.byte();
        if (b > 7) throw c.damaged("a button state out of range");
        in.held = b & 1;
        in.pressed = b & 2;
        in.released = b & 4;
    }
    // From here the parts must be taken in the order Writer::input puts them, since nothing but
    // the order tells one from the next. A part that is present replaces the old value whole; one
    // that is absent keeps it.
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
    // No map and an empty map are different results: flag 0 is the first, and flag 1 with a count
    // of 0 is the second.
    if (!c.flag()) return std::nullopt;
    KVMap m;
    for (std::uint64_t n = c.count(1u << 20); n > 0; --n) {
        std::string key = c.str();
        const std::uint8_t type = c.byte();
        // The type byte chooses how the value is read: 0 for a number in eight bytes, 1 for a text
        // with its length. A key that appears twice keeps the later value.
        if (type == 0) m[key] = c.f64();
        else if (type == 1) m[key] = c.str();
        else throw c.damaged("a file value of unknown type");
    }
    return m;
}

}  // namespace

// A checksum has no branch worth a fuzzer's coverage, and its counters were a fifth of each run.
#if defined(__clang__)
__attribute__((no_sanitize("coverage")))
#endif
std::uint32_t crc32(std::uint32_t crc, const void* data, std::size_t n) {
    const CrcTables& t = crcTables();
    const auto* p = static_cast<const unsigned char*>(data);
    // Inverted on the way in and again on the way out, so calls chain: the result for one block,
    // passed in with the next, gives the checksum of both together. Writer relies on this to carry
    // crc_ from put to put, while parseReplay does the whole file in one call from 0.
    crc = ~crc;
    for (; n >= 8; n -= 8, p += 8) {
        // the bytes as a little-endian word whatever the machine's order
        const std::uint32_t lo = crc ^ (std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 |
                                        std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24);
        // The first of the eight bytes has seven after it and so uses table 7, and the last uses
        // table 0. The old checksum is mixed into the first four bytes through lo.
        crc = t[7][lo & 0xFF] ^ t[6][(lo >> 8) & 0xFF] ^ t[5][(lo >> 16) & 0xFF] ^ t[4][lo >> 24] ^ t[3][p[4]] ^
              t[2][p[5]] ^ t[1][p[6]] ^ t[0][p[7]];
    }
    // The tail of up to seven bytes: 21 bytes are two steps of eight and then five single ones.
    for (; n > 0; --n) crc = t[0][(crc ^ *p++) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

// There is no default case; a value cast from a byte that matches no enumerator falls through to
// the last line.
const char* tagName(Tag t) {
    switch (t) {
    case Tag::Frame: return "the next frame";
    case Tag::DisplayChanged: return "a display change";
    case Tag::Command: return "a driver command";
#define GV_RECORD(tag, number, name) \
    case Tag::tag: return name;
#include "engine/platform_calls.inc"
    case Tag::End: return "the end of the recording";
    }
    return "an unknown record";
}

// ---- Writer -----------------------------------------------------------------

Writer::~Writer() {
    // Closes without an end record, and what is still in buf_ is dropped. Call finish() first for
    // a file that parseReplay will accept.
    if (file_) std::fclose(file_);
}

bool Writer::open(const std::string& path, const Header& h) {
    // An existing file is emptied, a symbolic link as the last part of the path is refused, and a
    // new file is readable and writable by its owner alone.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return false;
    file_ = ::fdopen(fd, "wb");
    // When fdopen fails it has not taken over the descriptor, which must then be closed by hand.
    if (!file_) {
        ::close(fd);
        return false;
    }
    // Kept because closedCopy reads the file back by name.
    path_ = path;
    std::string head;
    putU64(head, h.seed);
    putF64(head, h.fps);
    putStr(head, h.room);
    putStr(head, h.backend);
    putStr(head, h.program);
    // a file read again is written in its own version (the records are alike in each)
    const int version = h.version >= 1 && h.version <= kVersion ? h.version : kVersion;
    // parseReplay makes the same test on the version byte; the two must change together, or the
    // reader looks for a text that is not there or leaves one unread.
    if (version >= 3) putStr(head, h.identity);
    // The version stands outside the header's length-prefixed text, so a reader can refuse a newer
    // format before it interprets anything that format may have changed.
    std::string out(kMagic, sizeof kMagic);
    out.push_back(static_cast<char>(version));
    putStr(out, head);
    // Sent through put so that the checksum covers the file from its first byte, as parseReplay
    // computes it.
    put(out);
    return true;
}

/// The end record and checksum: a tag, the frame count (a var of at most 10 bytes) and 4 bytes.
constexpr std::size_t kEndBytes = 1 + 10 + 4;

// Everything but the end record passes through here. The record goes in whole or not at all: if it
// would leave fewer than kEndBytes (15) under limit_, it is dropped and the recording is ended at
// the last frame boundary. file_ is then null, so later calls do nothing, and a caller that goes
// on working after put must look at file_ again.
void Writer::put(const std::string& bytes) {
    if (!file_) return;
    if (total_ + bytes.size() + kEndBytes > limit_) {
        endAtLastFrame();
        return;
    }
    // Taken when the bytes are buffered, not when they reach the disk, so crc_ and total_ describe
    // the same stream wherever the flushes fall.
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
    // flushed_ counts the bytes handed to the disk, and total_ is flushed_ plus what is in buf_.
    // endAtLastFrame needs this to tell which side of the line its boundary lies on.
    flushed_ += buf_.size();
    buf_.clear();
}

void Writer::close() {
    if (!file_) return;
    // The last bytes may fail to be written as late as the close, so its result counts as a write
    // error too.
    if (std::fclose(file_) != 0) failed_ = true;
    file_ = nullptr;
}

void Writer::endAtLastFrame() {
    // Back to where the last frame began: what it had put so far goes, whether still buffered
    // or already on disk, so the file ends with whole frames and plays to its end.
    if (boundary_ >= flushed_) {
        // The boundary is still in memory. With 65536 bytes flushed and the boundary at 65700, the
        // first 164 bytes of the buffer stay.
        buf_.resize(boundary_ - flushed_);
    } else {
        // The unfinished frame is partly on disk. The file is cut, and the stream must be moved
        // back as well: cutting does not move the write position, and the end record would land
        // beyond a gap of zero bytes.
        if (::ftruncate(::fileno(file_), static_cast<off_t>(boundary_)) != 0 ||
            std::fseek(file_, static_cast<long>(boundary_), SEEK_SET) != 0) {
            failed_ = true;
            close();
            return;
        }
        buf_.clear();
        flushed_ = boundary_;
    }
    // Size, checksum and frame count go back together, as step() saved them; with one left behind,
    // the end record would not match the bytes before it.
    total_ = boundary_;
    crc_ = crcAtBoundary_;
    frames_ = framesAtBoundary_;
    cut_ = true;
    // Does not come back through put, so ending the file at its limit cannot start a second cut.
    finish();
}

void Writer::step(Tag t) {
    // Saved before the frame's own tag is put, so a later cut removes that tag too and the file
    // ends with the frame before it.
    if (t == Tag::Frame && file_) {
        boundary_ = total_;
        crcAtBoundary_ = crc_;
        framesAtBoundary_ = frames_;
    }
    put(std::string(1, static_cast<char>(t)));
    // put may just have cut and ended the file, or failed to write it; this frame is then not in
    // it and must not be counted.
    if (!file_) return;
    // The count goes up for Frame tags alone, as the left side is tested first. The flush at each
    // 256th frame bounds what a crash can lose when the frames are too small to fill the buffer.
    if (t == Tag::Frame && ++frames_ % kFlushFrames == 0) flushSome();
}

void Writer::command(const std::string& line) {
    std::string o(1, static_cast<char>(Tag::Command));
    putStr(o, line);
    put(o);
}

// Writes the parts that differ from the last input, behind a mask that names them, and nothing at
// all when none does. If just the pointer moved, the record is the tag, the mask 1 and two numbers
// of eight bytes: 18 bytes.
void Writer::input(const InputState& in) {
    std::uint32_t mask = 0;
    const InputState& last = last_.input;
    if (in.pointerX != last.pointerX || in.pointerY != last.pointerY) mask |= kPointer;
    if (in.held != last.held || in.pressed != last.pressed || in.released != last.released) mask |= kButton;
    if (in.keysDown != last.keysDown) mask |= kKeysDown;
    if (in.keysPressed != last.keysPressed) mask |= kKeysPressed;
    if (in.keysReleased != last.keysReleased) mask |= kKeysReleased;
    if (in.lastChar != last.lastChar) mask |= kLastChar;
    if (in.typedThisFrame != last.typedThisFrame) mask |= kTyped;
    if (in.stickH != last.stickH || in.stickV != last.stickV) mask |= kStick;
    if (in.padDown != last.padDown) mask |= kPadDown;
    if (in.padPressed != last.padPressed) mask |= kPadPressed;
    if (in.padReleased != last.padReleased) mask |= kPadReleased;
    if (in.background != last.background) mask |= kBackground;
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
    // The parts left out of the mask were equal already, so after this copy last_ holds what the
    // reader has after the same record.
    last_.input = in;
}

void Writer::replies(const std::vector<HttpReply>& r) {
    // No record stands for an empty list; Records::replies takes one as damage. The same holds for
    // answers.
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

// A value equal to the last one under its tag takes a single byte, the tag with its top bit set.
// Telling 6 twice under one tag writes the tag and 12 (6 after zig), then the marked tag alone.
void Writer::number(Tag t, std::int64_t v) {
    const auto i = static_cast<std::uint8_t>(t);
    // have is needed beside the value: a first value may happen to equal what the slot starts
    // with, and the reader refuses a repeat when nothing came before.
    if (last_.have[i] && last_.number[i] == v) {
        put(std::string(1, static_cast<char>(i | kSame)));
        return;
    }
    last_.have[i] = true;
    last_.number[i] = v;
    std::string o(1, static_cast<char>(i));
    putSigned(o, v);
    put(o);
}

// Written as the step from the last handle under the same tag: 41 and then 42 gives a step of 1,
// stored as the one byte 2. There is no repeat form; the same handle again is a step of 0.
void Writer::handle(Tag t, std::int64_t v) {
    const auto i = static_cast<std::uint8_t>(t);
    std::string o(1, static_cast<char>(i));
    // handles mostly count up: one byte each; the difference wraps, as the reader undoes it
    putSigned(o, static_cast<std::int64_t>(static_cast<std::uint64_t>(v) - static_cast<std::uint64_t>(last_.number[i])));
    last_.number[i] = v;
    put(o);
}

void Writer::date(const Date& d) {
    const auto i = static_cast<std::uint8_t>(Tag::Date);
    if (last_.have[i] && d.year == last_.date.year && d.month == last_.date.month && d.day == last_.date.day) {
        put(std::string(1, static_cast<char>(i | kSame)));
        return;
    }
    last_.have[i] = true;
    last_.date = d;
    std::string o(1, static_cast<char>(i));
    putSigned(o, d.year);
    putSigned(o, d.month);
    putSigned(o, d.day);
    put(o);
}

void Writer::fpsReal(double v) {
    const auto i = static_cast<std::uint8_t>(Tag::FpsReal);
    if (last_.have[i] && v == last_.real) {
        put(std::string(1, static_cast<char>(i | kSame)));
        return;
    }
    last_.have[i] = true;
    last_.real = v;
    std::string o(1, static_cast<char>(i));
    // The reader refuses numbers that are not finite, so 0 goes in their place. last_.real keeps
    // the value as given: infinity told twice is a 0 and then a repeat, which reads back as 0
    // again, while NaN equals nothing and is written out each time.
    putF64(o, std::isfinite(v) ? v : 0);
    put(o);
}

void Writer::file(Tag t, const std::string& name, const std::optional<KVMap>& map) {
    std::string o(1, static_cast<char>(t));
    putStr(o, name);
    // This byte keeps a missing map apart from an empty one, which goes on to write a count of 0.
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

void Writer::file(Tag t, const std::string& name, bool result) {
    std::string o(1, static_cast<char>(t));
    putStr(o, name);
    o.push_back(result ? 1 : 0);
    put(o);
}

void Writer::file(Tag t, const std::string& name) {
    std::string o(1, static_cast<char>(t));
    putStr(o, name);
    put(o);
}

void Writer::finish() {
    if (!file_) return;
    // the end record always fits: put leaves room for it under the limit
    std::string o(1, static_cast<char>(Tag::End));
    putVar(o, static_cast<std::uint64_t>(frames_));
    // The checksum covers the end tag and the frame count but not its own four bytes. It is
    // appended straight to buf_, since put adds whatever it is given to the checksum.
    crc_ = crc32(crc_, o.data(), o.size());
    buf_ += o;
    for (int i = 0; i < 4; ++i) buf_.push_back(static_cast<char>((crc_ >> (8 * i)) & 0xFF));
    flushSome();
    close();
}

// Gives the recording so far as a complete replay while the real one goes on. The end record is
// added to the copy alone, and its checksum is worked out in a local, so crc_ and the open file
// stay ready for the next record.
std::string Writer::closedCopy() {
    if (!file_) return "";
    // The copy is read from the disk, so what is still buffered has to get there first.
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

namespace {
/// The tag byte at `pos`, checked against what its record may be: the same as the last read
/// (`sameOk`, facts read before) or a value of its own.
Tag tagAt(Cursor& c, const Memory& m, bool sameOk, bool& same) {
    // Remembered so that the errors below name the tag byte and not the one after it.
    const std::size_t start = c.at();
    const std::uint8_t raw = c.byte();
    same = raw & kSame;
    const auto t = static_cast<Tag>(raw & ~kSame);
    // Just the records read with sameOk may carry the repeat bit; on another kind the byte matches
    // no record.
    if (same && !sameOk) throw Bad{"damaged at byte " + std::to_string(start) + ": an unknown record"};
    if (same && !m.have[static_cast<std::uint8_t>(t)])
        throw Bad{"damaged at byte " + std::to_string(start) + ": a repeat of nothing"};
    return t;
}
}  // namespace

// Looks without moving, and drops the repeat bit so that a repeated fact shows its plain tag.
// parseReplay sets end to where the end record starts, so callers see Tag::End there however often
// they ask.
Tag Records::next() const {
    if (pos_ >= replay_->end) return Tag::End;
    return static_cast<Tag>(static_cast<std::uint8_t>(replay_->bytes[pos_]) & ~kSame);
}

/// A record read: a cursor after its tag byte, moved on when the reading is done.
#define GV_READ(sameOk)                      \
    Cursor c(replay_->bytes, pos_);          \
    bool same = false;                       \
    const Tag t = tagAt(c, memory_, sameOk, same); \
    const auto ti = static_cast<std::uint8_t>(t); \
    (void)ti;                                \
    struct Done {                            \
        std::size_t& pos;                    \
        Cursor& c;                           \
        ~Done() { pos = c.at(); }            \
    } done{pos_, c}

void Records::step() { GV_READ(false); }

std::string Records::command() {
    GV_READ(false);
    // pos_ is moved by Done's destructor, which runs after the returned text has been built, so it
    // lands behind the text. The other readers made with GV_READ depend on the same order.
    return c.str();
}

// The reference is to the reader's own memory, which the next input record changes in place. Copy
// it if it has to last longer.
const InputState& Records::input() {
    GV_READ(false);
    readInput(c, memory_.input);
    return memory_.input;
}

std::vector<HttpReply> Records::replies() {
    GV_READ(false);
    std::vector<HttpReply> list;
    for (std::uint64_t n = c.count(1u << 16); n > 0; --n) {
        HttpReply h;
        h.id = c.sgn();
        h.status = c.integer();
        h.body = c.str();
        list.push_back(std::move(h));
    }
    if (list.empty()) throw c.damaged("an empty reply list");
    return list;
}

std::vector<DialogAnswer> Records::answers() {
    GV_READ(false);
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
    return list;
}

std::int64_t Records::number() {
    GV_READ(true);
    // A repeat holds nothing after its tag, so the cursor stays and the remembered value is the
    // answer. A full value refreshes the memory, in step with what Writer::number does.
    if (!same) {
        memory_.number[ti] = c.integer();
        memory_.have[ti] = true;
    }
    return memory_.number[ti];
}

Date Records::date() {
    GV_READ(true);
    if (!same) {
        memory_.date.year = c.integer();
        memory_.date.month = c.integer();
        memory_.date.day = c.integer();
        memory_.have[ti] = true;
    }
    return memory_.date;
}

double Records::real() {
    GV_READ(true);
    if (!same) {
        memory_.real = c.f64();
        memory_.have[ti] = true;
    }
    return memory_.real;
}

std::int64_t Records::handle() {
    // Handles have no repeat form, so a marked tag is refused here.
    GV_READ(false);
    // the difference wraps as it was written, so no handle is beyond reach
    memory_.number[ti] =
        static_cast<std::int64_t>(static_cast<std::uint64_t>(memory_.number[ti]) + static_cast<std::uint64_t>(c.sgn()));
    return memory_.number[ti];
}

// Stops between the name and the result. When the record has a result, fileMap or fileFlag must be
// the next call, or its bytes are taken for a tag.
std::string Records::fileName() {
    GV_READ(false);
    return c.str();
}

std::optional<KVMap> Records::fileMap() {
    // Carries on inside a record whose tag fileName has already read, hence a bare cursor and not
    // GV_READ.
    Cursor c(replay_->bytes, pos_);
    auto m = readMap(c);
    pos_ = c.at();
    return m;
}

bool Records::fileFlag() {
    Cursor c(replay_->bytes, pos_);
    const bool f = c.flag();
    pos_ = c.at();
    return f;
}

#undef GV_READ

namespace {

// What each recorded call's record holds, by how it is recorded and what the call gives: the
// reader's check of every record, the way past one, and its copy (written again to `out`).
template <Tag T, class R> void read(Records& in, Writer* out, Fact<T>, std::type_identity<R>) {
    if constexpr (std::is_same_v<R, Date>) {
        const Date d = in.date();
        if (out) out->date(d);
    } else if constexpr (std::is_same_v<R, double>) {
        const double v = in.real();
        // T is not passed on: doubles share one slot in the memory and are written under
        // Tag::FpsReal. A second platform call that gives a double would need a slot and a tag of
        // its own; dates are in the same position.
        if (out) out->fpsReal(v);
    } else {
        // Taken before the read, which moves the position past the record.
        const std::size_t at = in.at();
        const std::int64_t v = in.number();
        if (std::is_same_v<R, bool> && v != 0 && v != 1)
            throw Bad{"damaged after byte " + std::to_string(at) + ": a flag that is neither 0 nor 1"};
        if (out) out->number(T, v);
    }
}
template <Tag T, class H> void readHandle(Records& in, Writer* out) {
    const std::size_t at = in.at();
    const std::int64_t v = in.handle();
    // A handle type narrower than 64 bits must get a value that fits it. The steps add up, so even
    // a small one can carry the sum out of range, and the sum is what has to be checked.
    if (sizeof(H) < sizeof(std::int64_t) && (v < INT32_MIN || v > INT32_MAX))
        throw Bad{"damaged after byte " + std::to_string(at) + ": a handle out of range"};
    if (out) out->handle(T, v);
}
template <Tag T, class R> void read(Records& in, Writer* out, Made<T>, std::type_identity<R>) { readHandle<T, R>(in, out); }
template <Tag T, class R> void read(Records& in, Writer* out, Sent<T>, std::type_identity<R>) { readHandle<T, R>(in, out); }
template <Tag T, class R> void read(Records& in, Writer* out, Arrived<T>, std::type_identity<R>) {
    if constexpr (std::is_same_v<R, std::vector<HttpReply>>) {
        const auto list = in.replies();
        if (out) out->arrived(list);
    } else {
        const auto list = in.answers();
        if (out) out->arrived(list);
    }
}
template <Tag T, class R> void read(Records& in, Writer* out, File<T>, std::type_identity<R>) {
    const std::string name = in.fileName();
    // The type the call returns decides what follows the name: a map, a flag, or nothing at all.
    if constexpr (std::is_same_v<R, std::optional<KVMap>>) {
        const auto map = in.fileMap();
        if (out) out->file(T, name, map);
    } else if constexpr (std::is_same_v<R, bool>) {
        const bool flag = in.fileFlag();
        if (out) out->file(T, name, flag);
    } else if (out) {
        out->file(T, name);
    }
}
template <Tag T, class R> void read(Records& in, Writer* out, Hidden<T>, std::type_identity<R>) {
    in.step();
    if (out) out->step(T);
}
template <Tag T, class R> void read(Records& in, Writer* out, Input<T>, std::type_identity<R>) {
    const InputState& state = in.input();
    if (out) out->input(state);
}

/// Whether the record is of the call's kind and tag; then read.
template <class K, class R> bool readIf(Records& in, Writer* out, Tag t, K kind, std::type_identity<R> r) {
    // These two kinds leave no record and are turned away at compile time, so K::tag is not looked
    // up for them.
    if constexpr (std::is_same_v<K, Told> || std::is_same_v<K, Outward>) {
        return false;
    } else {
        if (t != K::tag) return false;
        read(in, out, kind, r);
        return true;
    }
}

/// Reads the next record whatever it is, and writes it to `out` when given; false for a tag no
/// record has.
bool readAny(Records& in, Writer* out, Tag t) {
    // The tags handled here belong to no platform call; the rest are tried against the list of
    // calls below, one test for each.
    switch (t) {
    case Tag::Frame:
    case Tag::DisplayChanged:
        in.step();
        if (out) out->step(t);
        return true;
    case Tag::Command: {
        const std::string line = in.command();
        if (out) out->command(line);
        return true;
    }
    default: break;
    }
#define GV_CALL(iface, ret, name, qual, rec, ...) \
    if (readIf(in, out, t, GV_KIND_OF rec, std::type_identity<ret>{})) return true;
#include "engine/platform_calls.inc"
    return false;
}

}  // namespace

// Records have no overall length, so the way past one is to decode it. That also keeps the memory
// current, and later repeats, handle steps and input changes still come out right.
void Records::skip() { readAny(*this, nullptr, next()); }

// Decoded and written anew, not copied as bytes: repeats, handle steps and input changes are
// relative to what this writer wrote last, which may differ from what the source held.
void Writer::copy(Records& in) { readAny(in, this, in.next()); }

std::optional<Replay> parseReplay(std::string bytes, std::string& why) {
    if (bytes.size() < sizeof kMagic || std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0) {
        why = "not a replay file (it does not begin as one)";
        return std::nullopt;
    }
    Replay r;
    // b and the cursors below refer to r.bytes, so the bytes are moved in before any of them is
    // made and are left alone afterwards.
    r.bytes = std::move(bytes);
    const std::string& b = r.bytes;
    Cursor c(b);
    try {
        for (std::size_t i = 0; i < sizeof kMagic; ++i) c.byte();
        const int version = c.byte();
        // Tested before the header, whose layout a newer format may have changed.
        if (version > kVersion)
            throw Bad{"a replay of format " + std::to_string(version) + ", newer than this program reads (" +
                      std::to_string(kVersion) + "): play it with a newer version"};
        if (version < 1) throw c.damaged("format 0 does not exist");
        r.header.version = version;
        {
            const std::string head = c.str();
            // The header gets a cursor of its own, so a damaged length inside it cannot reach into
            // the records. Bytes left over at its end are ignored.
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
        r.first = c.at();
        // Provisional; it becomes the start of the end record once that is found.
        r.end = b.size();
        // Each record is decoded once here, by the same code that plays it, so damage is reported
        // before the replay starts and not in the middle of it.
        Records in(r, r.first);
        for (;;) {
            const std::size_t start = in.at();
            // Running out of bytes between two records means that the end record was not written.
            if (start >= b.size()) throw Cursor(b, start).shortOf();
            const std::uint8_t raw = static_cast<std::uint8_t>(b[start]);
            const Tag t = static_cast<Tag>(raw & ~kSame);
            if (t == Tag::End) {
                Cursor e(b, start + 1);
                if (raw & kSame) throw Bad{"damaged at byte " + std::to_string(start) + ": an unknown record"};
                const std::uint64_t frames = e.var();
                // The checksum runs from the first byte of the file through the frame count, as
                // Writer::finish computes it.
                const std::size_t body = e.at();
                std::uint64_t stored = 0;
                for (int i = 0; i < 4; ++i) stored |= static_cast<std::uint64_t>(e.byte()) << (8 * i);
                if (crc32(0, b.data(), body) != stored) throw Bad{"damaged: its checksum does not match"};
                if (frames != static_cast<std::uint64_t>(r.frames)) throw Bad{"damaged: the frame count does not match"};
                if (!e.done()) throw Bad{"damaged: bytes after its end"};
                r.end = start;
                return r;
            }
            if (t == Tag::Frame && !(raw & kSame)) ++r.frames;
            // A record that is read moves the position by at least its tag byte, so the loop
            // always comes to an end.
            if (!readAny(in, nullptr, t)) throw Bad{"damaged at byte " + std::to_string(start) + ": an unknown record"};
        }
    } catch (const Bad& bad) {
        why = bad.why;
        return std::nullopt;
    }
}

std::optional<Replay> readReplay(const std::string& path, std::string& why) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        why = "cannot be read (" + std::string(std::strerror(errno)) + ")";
        return std::nullopt;
    }
    // Checked before opening, because opening a named pipe can wait for a writer that does not
    // come.
    if (!S_ISREG(st.st_mode)) {
        why = "not a regular file";
        return std::nullopt;
    }
    // Tested before the string of that size is made.
    if (static_cast<std::size_t>(st.st_size) > kMaxFileBytes) {
        why = "larger than any replay (" + std::to_string(kMaxFileBytes >> 20) + " MiB)";
        return std::nullopt;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        why = "cannot be opened";
        return std::nullopt;
    }
    // read into a string of the file's size, not one that doubles as it grows; a file that grew
    // since is read on to at most one byte past the bound
    std::string bytes(static_cast<std::size_t>(st.st_size), '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Drops the padding if the file has become shorter since it was measured.
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    if (bytes.size() == static_cast<std::size_t>(st.st_size)) {
        char more[4096];
        // The last chunk is usually a short one and still counts: 5000 extra bytes come as 4096,
        // then 904, then 0, which ends the loop.
        while (bytes.size() <= kMaxFileBytes && in.read(more, sizeof more).gcount() > 0)
            bytes.append(more, static_cast<std::size_t>(in.gcount()));
    }
    // Needed besides the test above, since the file may have passed the bound while it was being
    // read.
    if (bytes.size() > kMaxFileBytes) {
        why = "larger than any replay";
        return std::nullopt;
    }
    return parseReplay(std::move(bytes), why);
}

}  // namespace gv::replay
