// Uploaded replays: state names, base64 and the bounded inflate.
// Handles no events.
#include "core/replays.hpp"

#include <sodium.h>
#include <zlib.h>

#include <algorithm>
#include <array>

namespace gv {
namespace {

// Maps replay states to and from their names, and turns an upload's text into bytes in two
// separate steps, base64 decoding and a capped inflate. Both name lookups scan this one table, so
// a name that replayStateName gives parses back to the same state. The decoders share no state and
// answer nullopt on failure, never a partial result.
constexpr std::array<std::pair<ReplayState, const char*>, 5> kStateNames = {{
    {ReplayState::Pending, "pending"},
    {ReplayState::Running, "running"},
    {ReplayState::Verified, "verified"},
    {ReplayState::Rejected, "rejected"},
    {ReplayState::Unverifiable, "unverifiable"},
}};

constexpr std::size_t kInflateChunk = 64 * 1024;

}  // namespace

const char* replayStateName(ReplayState state) {
    for (const auto& [s, name] : kStateNames) {
        if (s == state) return name;
    }
    // Reached only by a value with no row in the table, so a new state needs its row there or it
    // reads as pending.
    return "pending";
}

std::optional<ReplayState> parseReplayState(std::string_view name) {
    for (const auto& [s, text] : kStateNames) {
        if (name == text) return s;
    }
    return std::nullopt;
}

std::optional<std::string> decodeBase64(std::string_view text) {
    std::string in(text);
    std::replace(in.begin(), in.end(), ' ', '+');
    // Four characters carry at most three bytes, and the extra 3 covers a short last group: 10
    // characters reserve 9 bytes.
    std::string out(in.size() / 4 * 3 + 3, '\0');
    std::size_t length = 0;
    const char* end = nullptr;
    // Given an end pointer, sodium stops at the first bad character and still returns 0, so the
    // end must be compared too. This variant requires the '=' padding.
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), in.data(), in.size(), nullptr,
                          &length, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
        end != in.data() + in.size()) {
        return std::nullopt;
    }
    out.resize(length);
    return out;
}

std::optional<std::string> inflateCapped(std::string_view zlib, std::size_t cap, bool& tooLarge) {
    tooLarge = false;
    z_stream z{};
    if (inflateInit(&z) != Z_OK) return std::nullopt;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zlib.data()));
    z.avail_in = static_cast<uInt>(zlib.size());
    std::string out;
    int rc = Z_OK;
    while (rc == Z_OK) {
        // Grown a chunk at a time, never past the cap plus one byte (which tells "too large").
        std::size_t room = std::min(kInflateChunk, cap + 1 - out.size());
        // The cap plus one byte is full and the stream goes on. With a cap of 10, the 11th byte
        // ends the loop.
        if (room == 0) break;
        std::size_t old = out.size();
        out.resize(old + room);
        z.next_out = reinterpret_cast<Bytef*>(out.data() + old);
        z.avail_out = static_cast<uInt>(room);
        rc = inflate(&z, Z_NO_FLUSH);
        out.resize(old + (room - z.avail_out));
        if (rc == Z_BUF_ERROR && z.avail_in == 0) break;  // truncated: wants input that never comes
    }
    // Bytes left over after the end of the stream make the upload invalid too.
    const bool whole = rc == Z_STREAM_END && z.avail_in == 0;
    inflateEnd(&z);
    // Tested before `whole`, since a stream stopped at the cap is usually unfinished as well and
    // would lose its tooLarge mark.
    if (out.size() > cap) {
        tooLarge = true;
        return std::nullopt;
    }
    if (!whole) return std::nullopt;
    return out;
}

}  // namespace gv
