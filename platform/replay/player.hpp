// platform/replay/player.hpp: the replay platform. It stands in front of a backend, which still
// draws and sounds, and of the protected files, and gives the game, call by call, the values a
// recording holds: input, replies, answers, system facts, handles, what each file read gave.
// Nothing goes out: no request is sent, no dialog is shown, no page is opened, no protected
// file is written, moved or removed. The owner's loop takes the run's steps from next().
#pragma once
#include "engine/kvfile.hpp"
#include "engine/platform.hpp"
#include "platform/replay/format.hpp"
#include "platform/replay/forward.hpp"
#include <stdexcept>
#include <string>

namespace gv::replay {

/// The game asked for something other than what the recording holds at that point: it is not
/// the game that made the recording (another version), or the recording is not whole.
struct Mismatch : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class ReplayPlatform final : public ForwardPlatform {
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

    // ---- Platform ----
    Canvas& canvas() override { return canvas_; }
    Audio& audio() override { return audio_; }
    void pollInput(InputState& in) override;

    // ---- Http ----
    long post(const std::string& url, const std::string& body, int timeoutSeconds = 0) override;
    std::vector<HttpReply> pollReplies() override;

    // ---- Dialogs ----
    int message(const std::string& text) override;
    int question(const std::string& text) override;
    int text(const std::string& prompt, const std::string& def) override;
    int login(const std::string& user, const std::string& pass) override;
    std::vector<DialogAnswer> pollAnswers() override;

    // ---- System ----
    int displayWidth() override;
    int displayHeight() override;
    int platformCode() override;
    bool networkConnected() override;
    Date date() override;
    /// A replay makes no key: the recording hid the one the game was given, and it gets the
    /// placeholder in its place.
    std::string guestKey() override;
    double fpsReal() override;
    void openUrl(const std::string& url) override { sys().log("replay: not opening " + url); }

    // ---- KvStore ----
    std::optional<KVMap> load(const std::string& name) override;
    std::optional<KVMap> inspect(const std::string& name) override;
    bool save(const std::string& name, const KVMap& map) override;
    bool exists(const std::string& name) override;
    bool writable() override;
    void remove(const std::string& name) override;

private:
    class PlayCanvas final : public ForwardCanvas {
    public:
        PlayCanvas(Canvas& inner, ReplayPlatform& owner) : ForwardCanvas(inner), owner_(owner) {}
        int createSurface(int w, int h) override;

    private:
        int surfaceOf(int handle) override { return surfaces_.of(handle); }
        ReplayPlatform& owner_;
        HandleMap<int> surfaces_;
    };
    class PlayAudio final : public ForwardAudio {
    public:
        PlayAudio(Audio& inner, ReplayPlatform& owner) : ForwardAudio(inner), owner_(owner) {}
        SoundId play(const std::string& cue, int priority, bool loop) override;
        SoundId playAt(const std::string& cue, double x, double y, double z, double refDist, double maxDist,
                       double falloff, bool loop, int priority) override;
        bool isPlaying(const std::string& cue) override;

    private:
        SoundId soundOf(SoundId handle) override { return sounds_.of(handle); }
        ReplayPlatform& owner_;
        HandleMap<SoundId> sounds_;
    };

    /// The next record, which must be of tag `t` (else Mismatch).
    const Item& take(Tag t);
    /// The next record when it is of tag `t`, else null (records left out when nothing changed).
    const Item* takeIf(Tag t);
    /// The next record, of tag `t`, about protected file `name`.
    const Item& takeFile(Tag t, const std::string& name);
    [[noreturn]] void mismatch(const std::string& asked) const;

    const Replay& replay_;
    size_t pos_ = 0;
    long frames_ = 0;
    InputState input_;  ///< the input as last recorded
    InputState scratch_;  ///< what the backend's own input says (only its events are wanted)
    PlayCanvas canvas_;
    PlayAudio audio_;
};

}  // namespace gv::replay
