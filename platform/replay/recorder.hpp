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
#include "platform/replay/standin.hpp"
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

class RecordingPlatform final : public StandIn<RecordingPlatform> {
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

    /// While a secret is taken, typed characters are written as '*', the keys that type them as
    /// one code that types nothing, and a text dialog opened then has its answer hidden.
    void secretEntry(bool on) override;

    // ---- each kind of recorded call: passed on, and what it gave written down ----
    template <Tag T, Call C, class F, class... A> auto on(Fact<T>, CallOf<C>, F&& passOn, const A&...) {
        const auto v = passOn();
        if constexpr (std::is_same_v<decltype(v), const Date>) out_.date(v);
        else if constexpr (std::is_same_v<decltype(v), const double>) out_.fpsReal(v);
        else out_.number(T, static_cast<std::int64_t>(v));
        return v;
    }
    template <Tag T, Call C, class F, class... A> auto on(Made<T>, CallOf<C>, F&& passOn, const A&...) {
        const auto v = passOn();
        out_.handle(T, v);
        return v;
    }
    template <Tag T, Call C, class F, class... A> auto on(Sent<T>, CallOf<C> call, F&& passOn, const A&... args) {
        const auto v = passOn();
        out_.handle(T, v);
        sent(call, v, args...);
        return v;
    }
    template <Tag T, Call C, class F> auto on(Arrived<T>, CallOf<C>, F&& passOn) {
        auto got = passOn();
        if (!got.empty()) out_.arrived(kept(got));
        return got;
    }
    template <Tag T, Call C, class F, class... A>
    auto on(File<T>, CallOf<C>, F&& passOn, const std::string& name, const A&...) {
        if constexpr (std::is_void_v<decltype(passOn())>) {
            passOn();
            out_.file(T, name);
        } else {
            auto v = passOn();
            out_.file(T, name, kept(name, v));
            return v;
        }
    }
    template <Tag T, Call C, class F> auto on(Hidden<T>, CallOf<C>, F&& passOn) {
        out_.step(T);
        return passOn();
    }
    template <Tag T, Call C, class F> void on(Input<T>, CallOf<C>, F&& passOn, InputState& in) {
        passOn();
        out_.input(kept(in));
    }
    template <Call C, class F, class... A> void on(Outward, CallOf<C>, F&& passOn, const A&...) { passOn(); }

private:
    /// What is written of what the game was given: without its secrets.
    std::vector<HttpReply> kept(const std::vector<HttpReply>& got) const;
    std::vector<DialogAnswer> kept(const std::vector<DialogAnswer>& got) const;
    std::optional<KVMap> kept(const std::string& name, const std::optional<KVMap>& map) const;
    bool kept(const std::string&, bool result) const { return result; }
    InputState kept(const InputState& in);
    DialogAnswer hidden(const DialogAnswer& a) const;
    /// A dialog opened: a text dialog asking for a secret has its answer hidden.
    template <Call C, class... A> void sent(CallOf<C>, long, const A&...) {}
    void sent(CallOf<Call::Dialogs_text>, int id, const std::string& prompt, const std::string& def);

    Writer out_;
    bool finished_ = false;
    Secrets secrets_;
    std::set<int> secretDialogs_;  ///< text dialogs that ask for a secret
    int secretEntries_ = 0;        ///< secret entries the game started and has not stopped
    bool lastCharSecret_ = false;  ///< the last character typed was typed in secret
};

}  // namespace gv::replay
