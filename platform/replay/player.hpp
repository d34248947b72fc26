// platform/replay/player.hpp: the replay platform. It stands in front of a backend, which still
// draws and sounds, and of the protected files, and gives the game, call by call, the values a
// recording holds: input, replies, answers, system facts, handles, what each file read gave.
// Nothing goes out: no request is sent, no dialog is shown, no page is opened, no protected
// file is written, moved or removed. The owner's loop takes the run's steps from next().
#pragma once
#include "engine/kvfile.hpp"
#include "engine/platform.hpp"
#include "platform/replay/format.hpp"
#include "platform/replay/standin.hpp"
#include <stdexcept>
#include <string>

namespace gv::replay {

/// The game asked for something other than what the recording holds at that point: it is not
/// the game that made the recording (another version), or the recording is not whole.
struct Mismatch : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class ReplayPlatform final : public StandIn<ReplayPlatform> {
public:
    /// Plays `replay` (which outlives it) over `inner`. It puts itself in front of the
    /// protected files until it is destroyed.
    ReplayPlatform(Platform& inner, const Replay& replay);
    ~ReplayPlatform() override;

    /// The run's steps, in the order recorded.
    enum class Step { Frame, DisplayChanged, Command, End };
    /// Takes the next step; a Command's line is put in `line`. Throws Mismatch when the next
    /// record is a value the game did not ask for.
    Step next(std::string& line);
    /// Frames begun so far.
    long frames() const { return frames_; }
    /// Whether the frame about to run is the recording's last.
    bool lastFrame() const { return frames_ == replay_.frames; }

    // ---- each kind of recorded call: the recorded value given back ----
    template <Tag T, Call C, class F, class... A> auto on(Fact<T>, CallOf<C>, F&&, const A&...) {
        using R = decltype(std::declval<F>()());
        expect(T);
        if constexpr (std::is_same_v<R, Date>) return in_.date();
        else if constexpr (std::is_same_v<R, double>) return in_.real();
        else return static_cast<R>(in_.number());
    }
    /// The recorded handle, standing for the one the backend makes.
    template <Tag T, Call C, class F, class... A> auto on(Made<T>, CallOf<C>, F&& passOn, const A&...) {
        using R = decltype(passOn());
        expect(T);
        const R mine = static_cast<R>(in_.handle());
        if constexpr (T == Tag::Surface) surfaces_.bind(mine, passOn());
        else sounds_.bind(mine, passOn());
        return mine;
    }
    /// The recorded handle; nothing goes out.
    template <Tag T, Call C, class F, class... A> auto on(Sent<T>, CallOf<C>, F&&, const A&...) {
        using R = decltype(std::declval<F>()());
        expect(T);
        return static_cast<R>(in_.handle());
    }
    template <Tag T, Call C, class F> auto on(Arrived<T>, CallOf<C>, F&&) {
        using R = decltype(std::declval<F>()());
        if (in_.next() != T) return R{};
        if constexpr (std::is_same_v<R, std::vector<HttpReply>>) return in_.replies();
        else return in_.answers();
    }
    /// What the call on the file gave; nothing is read or written.
    template <Tag T, Call C, class F, class... A> auto on(File<T>, CallOf<C>, F&&, const std::string& name, const A&...) {
        using R = decltype(std::declval<F>()());
        if (in_.next() == T) {
            Records peek = in_;
            if (peek.fileName() != name) mismatch(std::string(tagName(T)) + " of " + name);
        }
        expect(T);
        in_.fileName();
        if constexpr (std::is_same_v<R, std::optional<KVMap>>) return in_.fileMap();
        else if constexpr (std::is_same_v<R, bool>) return in_.fileFlag();
    }
    /// A replay makes no key: the recording hid the one the game was given, and it gets the
    /// placeholder in its place. A recording made before guest keys holds none where its game
    /// made a guest: it plays on with the placeholder all the same.
    template <Tag T, Call C, class F> std::string on(Hidden<T>, CallOf<C>, F&&) {
        if (in_.next() == T) in_.step();
        return kHiddenKey;
    }
    template <Tag T, Call C, class F> void on(Input<T>, CallOf<C>, F&&, InputState& in) {
        inner_.pollInput(scratch_);  // keeps the backend's own events flowing (a window's close)
        if (in_.next() == T) input_ = in_.input();
        in = input_;
    }
    void on(Outward, CallOf<Call::System_openUrl>, const auto&, const std::string& url) {
        inner_.system().log("replay: not opening " + url);
    }

    int handleOf(Tag, int mine) const { return mine == 0 ? 0 : surfaces_.of(mine); }
    SoundId handleOf(Tag, SoundId mine) const { return sounds_.of(mine); }

private:
    /// The next record must be of tag `t`, else Mismatch.
    void expect(Tag t) const {
        if (in_.next() != t) mismatch(tagName(t));
    }
    [[noreturn]] void mismatch(const std::string& asked) const;

    const Replay& replay_;
    Records in_;
    long frames_ = 0;
    InputState input_;    ///< the input as last recorded
    InputState scratch_;  ///< what the backend's own input says (only its events are wanted)
    HandleMap<int> surfaces_;
    HandleMap<SoundId> sounds_;
};

}  // namespace gv::replay
