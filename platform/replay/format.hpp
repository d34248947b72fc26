// platform/replay/format.hpp: the replay file: a header (seed, R, first room, backend), then
// every value the platform gave the game, in the order the game asked for them, cut into frames,
// and a trailer with the frame count and a checksum. Written as the game runs; read whole and
// checked before anything plays. The layout is documented in docs/replay-format.md.
#pragma once
#include "engine/input.hpp"
#include "engine/kvfile.hpp"
#include "engine/platform.hpp"
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace gv::replay {

/// The first eight bytes of every replay file.
inline constexpr char kMagic[8] = {'G', 'V', 'R', 'E', 'P', 'L', 'A', 'Y'};
/// The layout's version; a reader refuses a newer one.
inline constexpr int kVersion = 3;
/// What a replay gives the game where it was given a guest key (which a recording never holds).
inline constexpr const char* kHiddenKey = "(hidden)";
/// The largest replay file read, in bytes: some 50 hours of play in one launch (8 hours with the
/// pointer moving all the time). What a file is read into stays within a small multiple of it.
inline constexpr std::size_t kMaxFileBytes = 32u << 20;

/// What a run starts from.
struct Header {
    std::uint64_t seed = 1;
    double fps = 60;
    std::string room;          ///< the first room asked for; empty: the game's first
    std::string backend;       ///< "window" or "headless": where it was recorded
    std::string program;       ///< the program's version that recorded it
    /// How the recording build plays (16 hex digits of a fixed run's hash; format 3 on): the build
    /// a replay plays alike on. Empty: unknown (formats 1 and 2, or a build that could not tell).
    std::string identity;
    /// The layout's version the file has (kVersion when written; a file read may be older).
    int version = kVersion;
};

/// One record of the stream: a step of the run, or a value a recorded call gave the game (the
/// records of engine/platform_calls.inc).
enum class Tag : std::uint8_t {
    // steps of the run, taken by the player's loop
    Frame = 1,           ///< one frame of the loop runs
    DisplayChanged = 2,  ///< the display changed size after the frame: the game refits
    Command = 3,         ///< a driver command that changed the world between frames (create, set)
#define GV_RECORD(tag, number, name) tag = number,
#include "engine/platform_calls.inc"
    End = 127,  ///< the trailer follows
};

/// A readable name of a tag, for messages.
const char* tagName(Tag t);

/// How a call is recorded (engine/platform_calls.inc's first word of its recording), as types
/// the codec and the stand-ins choose their code by.
struct Told {};
struct Outward {};
template <Tag T> struct Fact { static constexpr Tag tag = T; };
template <Tag T> struct Made { static constexpr Tag tag = T; };
template <Tag T> struct Sent { static constexpr Tag tag = T; };
template <Tag T> struct Arrived { static constexpr Tag tag = T; };
template <Tag T> struct File { static constexpr Tag tag = T; };
template <Tag T> struct Hidden { static constexpr Tag tag = T; };
template <Tag T> struct Input { static constexpr Tag tag = T; };

/// An entry's recording group, (Kind[, ...]), as a value of its kind's type.
#define GV_KIND_OF(kind, ...) GV_KIND_OF_##kind(__VA_ARGS__)
#define GV_KIND_OF_Told(...) ::gv::replay::Told{}
#define GV_KIND_OF_Outward() ::gv::replay::Outward{}
#define GV_KIND_OF_Fact(tag) ::gv::replay::Fact<::gv::replay::Tag::tag>{}
#define GV_KIND_OF_Made(tag) ::gv::replay::Made<::gv::replay::Tag::tag>{}
#define GV_KIND_OF_Sent(tag) ::gv::replay::Sent<::gv::replay::Tag::tag>{}
#define GV_KIND_OF_Arrived(tag) ::gv::replay::Arrived<::gv::replay::Tag::tag>{}
#define GV_KIND_OF_File(tag) ::gv::replay::File<::gv::replay::Tag::tag>{}
#define GV_KIND_OF_Hidden(tag) ::gv::replay::Hidden<::gv::replay::Tag::tag>{}
#define GV_KIND_OF_Input(tag) ::gv::replay::Input<::gv::replay::Tag::tag>{}

/// A replay file, read whole and checked. It is held as the file's own bytes, and its records
/// are read one after another as it plays (Records): what a file is read into is the file.
struct Replay {
    Header header;
    std::string bytes;    ///< the whole file
    std::size_t first = 0;  ///< where the first record begins
    std::size_t end = 0;    ///< where the end record begins
    long frames = 0;
};

/// What a reader or writer remembers of the records before: the last value of each tag (a
/// record the same as the last is one byte; a handle is written as a difference) and the input.
struct Memory {
    std::int64_t number[128] = {};
    bool have[128] = {};
    Date date;
    double real = 0;
    InputState input;
};

/// The records of a checked replay, read in order. Each take reads the next record, which must
/// be of the tag asked for (next() tells it); none can fail, the file having been checked whole.
class Records {
public:
    explicit Records(const Replay& replay) : replay_(&replay), pos_(replay.first) {}
    /// The tag of the next record; End after the last.
    Tag next() const;
    /// Where the next record begins in the file.
    std::size_t at() const { return pos_; }

    void step();                                ///< Frame, DisplayChanged, GuestKey
    std::string command();
    /// The frame's input, the last one changed by this record.
    const InputState& input();
    std::vector<HttpReply> replies();
    std::vector<DialogAnswer> answers();
    std::int64_t number();                      ///< a number or flag read (DisplayW, Playing, ...)
    Date date();
    double real();                              ///< FpsReal
    std::int64_t handle();                      ///< Surface, Sound, Request, Dialog
    /// A record about a protected file: its name, then (per tag) what the call gave.
    std::string fileName();
    std::optional<KVMap> fileMap();             ///< after fileName: KvLoad, KvInspect
    bool fileFlag();                            ///< after fileName: KvSave, KvExists
    /// Reads the next record whatever it holds.
    void skip();

private:
    friend std::optional<Replay> parseReplay(std::string bytes, std::string& why);
    Records(const Replay& replay, std::size_t from) : replay_(&replay), pos_(from) {}
    const Replay* replay_;
    std::size_t pos_;
    Memory memory_;
};

/// Reads and checks the file. On failure, nullopt and `why` says what is wrong, for a person.
std::optional<Replay> readReplay(const std::string& path, std::string& why);
/// The same over bytes in memory (the fuzz target's way in).
std::optional<Replay> parseReplay(std::string bytes, std::string& why);

/// Writes a replay as the run goes. Every value is appended as it is given; the trailer is
/// written by finish(). Until then the file is marked incomplete to a reader ("ends early").
class Writer {
public:
    Writer() = default;
    ~Writer();
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    /// Creates the file (owner-only) and writes the header. False when it cannot be created.
    bool open(const std::string& path, const Header& header);
    bool isOpen() const { return file_ != nullptr; }

    void step(Tag t);                         ///< Frame, DisplayChanged, GuestKey
    void command(const std::string& line);
    /// The frame's input, written only when it differs from the last one written.
    void input(const InputState& in);
    void replies(const std::vector<HttpReply>& r);
    void answers(const std::vector<DialogAnswer>& a);
    void number(Tag t, std::int64_t v);       ///< DisplayW/H, PlatformCode, Network, Playing, Kv flags
    void handle(Tag t, std::int64_t v);       ///< Surface, Sound, Request, Dialog
    void date(const Date& d);
    void fpsReal(double v);
    void arrived(const std::vector<HttpReply>& r) { replies(r); }
    void arrived(const std::vector<DialogAnswer>& a) { answers(a); }
    /// A record about a protected file: its name and what the call gave.
    void file(Tag t, const std::string& name, const std::optional<KVMap>& map);  ///< KvLoad, KvInspect
    void file(Tag t, const std::string& name, bool result);                      ///< KvSave, KvExists
    void file(Tag t, const std::string& name);                                   ///< KvRemove
    /// Writes the next record of `in` as its own (read and written again, as the codec does).
    void copy(Records& in);
    /// Writes the trailer and closes the file.
    void finish();
    /// The recording so far as a whole replay: every byte written, then a trailer after the last
    /// frame. The file goes on as it was. Empty when nothing is being written or it cannot be read.
    std::string closedCopy();

    /// Whether a write failed (a full disk): the file is then not a whole replay.
    bool failed() const { return failed_; }
    /// Whether the recording reached its limit and was ended at the last whole frame before it: the
    /// file is a whole replay of the game up to that frame, and nothing after it is written.
    bool cut() const { return cut_; }
    /// The frames the file holds.
    long frames() const { return frames_; }
    /// The most bytes the file may take, trailer included (kMaxFileBytes, what a reader takes).
    void setLimit(std::size_t bytes) { limit_ = bytes; }

private:
    void put(const std::string& bytes);
    void flushSome();
    void endAtLastFrame();
    void close();

    std::FILE* file_ = nullptr;
    std::string path_;
    std::string buf_;
    std::uint32_t crc_ = 0;
    long frames_ = 0;
    std::size_t limit_ = kMaxFileBytes;
    std::size_t total_ = 0;    ///< bytes put so far
    std::size_t flushed_ = 0;  ///< of them, handed to the file
    /// Where the last Frame record began, with the checksum and frame count there: the end of
    /// the last whole frame, where a recording over its limit is ended.
    std::size_t boundary_ = 0;
    std::uint32_t crcAtBoundary_ = 0;
    long framesAtBoundary_ = 0;
    bool failed_ = false;
    bool cut_ = false;
    Memory last_;
};

/// CRC-32 (IEEE 802.3), continued from `crc`.
std::uint32_t crc32(std::uint32_t crc, const void* data, std::size_t n);

}  // namespace gv::replay
