// platform/replay/recorder.hpp: the recording platform. It stands in front of a backend (the
// desktop or the headless one) and of the protected files, passes every call on, and writes
// down every value they give the game, in the order the game asks: the frame's input, the HTTP
// replies and dialog answers as they arrive, each system fact read, each handle given, what
// each read of a protected file gave. Secrets are written as a placeholder (Secrets), never as
// they are.
#pragma once
#include "engine/kvfile.hpp"
#include "engine/platform.hpp"
#include "platform/replay/format.hpp"
#include "platform/replay/forward.hpp"
#include <functional>
#include <map>
#include <set>
#include <string>

namespace gv::replay {

/// What is secret in what the game is given, and what stands in its place in a recording. The
/// backend knows no game fact: the program says which files, keys, replies and prompts hold one.
struct Secrets {
    /// Protected files, and the keys of each whose text values are secret.
    std::map<std::string, std::set<std::string>> fileKeys;
    /// Values that are never secret even where a secret would stand (empty, or a guest's marker).
    std::set<std::string> plain{""};
    /// Rewrites a reply's body without its secrets; unset: replies are kept as they came.
    std::function<std::string(const std::string&)> reply;
    /// Whether a text dialog with this prompt asks for a secret (its answer is then hidden).
    std::function<bool(const std::string&)> secretPrompt;
    /// What a secret is written as.
    std::string placeholder = "(hidden)";

    /// The value as it may be written: itself when plain, else the placeholder.
    std::string hide(const std::string& value) const { return plain.count(value) ? value : placeholder; }
};

class RecordingPlatform final : public ForwardPlatform {
public:
    /// Records what `inner` and the store in place when it is made (normally the disk) give the
    /// game, into the file at `path`. Check ok(). It puts itself in front of the protected files
    /// until it is destroyed.
    RecordingPlatform(Platform& inner, const std::string& path, const Header& header, Secrets secrets);
    ~RecordingPlatform() override;

    bool ok() const { return out_.isOpen(); }

    /// The loop's steps, told before they happen (a frame) or as they happen.
    void beginFrame() { out_.step(Tag::Frame); }
    void displayChanged() { out_.step(Tag::DisplayChanged); }
    /// A driver command that changed the world between frames.
    void command(const std::string& line) { out_.command(line); }
    /// Ends the recording: the trailer is written and the file closed. Also done on destruction.
    void finish();
    /// The recording up to now as a whole replay, the recording going on (Writer::closedCopy).
    std::string closedCopy() { return out_.closedCopy(); }
    /// Whether a write failed (a full disk): the file is then not a whole replay.
    bool failed() const { return out_.failed(); }
    /// Whether the recording reached kMaxFileBytes and ended at the last whole frame before it.
    bool cut() const { return out_.cut(); }
    /// The frames the file holds.
    long frames() const { return out_.frames(); }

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
    /// The backend's key goes to the game; the recording notes only that one was made.
    std::string guestKey() override;
    double fpsReal() override;
    /// While a secret is taken, typed characters are written as '*', the keys that type them as
    /// one code that types nothing, and a text dialog opened then has its answer hidden.
    void secretEntry(bool on) override;

    // ---- KvStore ----
    std::optional<KVMap> load(const std::string& name) override;
    std::optional<KVMap> inspect(const std::string& name) override;
    bool save(const std::string& name, const KVMap& map) override;
    bool exists(const std::string& name) override;
    bool writable() override;
    void remove(const std::string& name) override;

private:
    class RecCanvas final : public ForwardCanvas {
    public:
        RecCanvas(Canvas& inner, Writer& out) : ForwardCanvas(inner), out_(out) {}
        int createSurface(int w, int h) override;

    private:
        Writer& out_;
    };
    class RecAudio final : public ForwardAudio {
    public:
        RecAudio(Audio& inner, Writer& out) : ForwardAudio(inner), out_(out) {}
        SoundId play(const std::string& cue, int priority, bool loop) override;
        SoundId playAt(const std::string& cue, double x, double y, double z, double refDist, double maxDist,
                       double falloff, bool loop, int priority) override;
        bool isPlaying(const std::string& cue) override;

    private:
        Writer& out_;
    };

    std::optional<KVMap> hidden(const std::string& name, const std::optional<KVMap>& map) const;
    DialogAnswer hidden(const DialogAnswer& a) const;

    KvStore& files_;
    Writer out_;
    bool finished_ = false;
    Secrets secrets_;
    RecCanvas canvas_;
    RecAudio audio_;
    std::set<int> secretDialogs_;  ///< text dialogs that ask for a secret
    int secretEntries_ = 0;        ///< secret entries the game started and has not stopped
    bool lastCharSecret_ = false;  ///< the last character typed was typed in secret
};

}  // namespace gv::replay
