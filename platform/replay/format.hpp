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
};

/// One record of the stream: a value the game was given, or a step of the run.
enum class Tag : std::uint8_t {
    // steps of the run, taken by the player's loop
    Frame = 1,           ///< one frame of the loop runs
    DisplayChanged = 2,  ///< the display changed size after the frame: the game refits
    Command = 3,         ///< a driver command that changed the world between frames (create, set)
    // what a frame polls
    Input = 4,    ///< the frame's input, as a change from the last one (absent: unchanged)
    Replies = 5,  ///< HTTP replies that arrived (absent: none)
    Answers = 6,  ///< dialog answers given (absent: none)
    // system facts, one per read
    DisplayW = 10,
    DisplayH = 11,
    PlatformCode = 12,
    Network = 13,
    Date = 14,
    FpsReal = 15,
    GuestKey = 16,  ///< a guest key was made; the key itself is never written
    // handles the platform gave
    Surface = 20,
    Sound = 21,
    Playing = 22,
    Request = 23,
    Dialog = 24,
    // the protected files
    KvLoad = 30,
    KvInspect = 31,
    KvSave = 32,
    KvExists = 33,
    KvWritable = 34,
    KvRemove = 35,
    End = 127,  ///< the trailer follows
};

/// A readable name of a tag, for messages.
const char* tagName(Tag t);

/// One record as read.
struct Item {
    std::int64_t n = 0;      ///< whole numbers, flags, handles
    std::uint32_t ref = 0;   ///< index into the replay's side lists (texts, dates, ...), or an input's offset
    Tag tag = Tag::Frame;
};

/// A replay file, read whole and checked.
struct Replay {
    Header header;
    std::vector<Item> items;
    std::vector<std::string> texts;                   ///< command lines, file names
    /// The Input records as written, each a change from the one before (applyInput): as many
    /// bytes as the file holds, where a whole state for each would be thousands of times more.
    std::string inputs;
    std::vector<double> reals;                        ///< each measured frame rate read
    std::vector<std::vector<HttpReply>> replies;
    std::vector<std::vector<DialogAnswer>> answers;
    std::vector<std::optional<KVMap>> maps;           ///< what each load or inspect gave
    std::vector<Date> dates;
    long frames = 0;
};

/// Applies the Input record at `ref` (an item's) to `state`, the input as of the record before.
/// The record was checked when the file was read.
void applyInput(const Replay& replay, std::uint32_t ref, InputState& state);

/// Reads and checks the file. On failure, nullopt and `why` says what is wrong, for a person.
std::optional<Replay> readReplay(const std::string& path, std::string& why);
/// The same over bytes in memory (the fuzz target's way in).
std::optional<Replay> parseReplay(const std::string& bytes, std::string& why);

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
    void kvMap(Tag t, const std::string& name, const std::optional<KVMap>& map);  ///< KvLoad, KvInspect
    void kvName(Tag t, const std::string& name, bool result);                     ///< KvSave, KvExists
    void kvRemove(const std::string& name);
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
    InputState last_;
    std::int64_t lastNumber_[128] = {};
    bool haveNumber_[128] = {};
    Date lastDate_;
    bool haveDate_ = false;
    double lastFps_ = 0;
    bool haveFps_ = false;
};

/// CRC-32 (IEEE 802.3), continued from `crc`.
std::uint32_t crc32(std::uint32_t crc, const void* data, std::size_t n);

}  // namespace gv::replay
