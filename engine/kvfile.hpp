// engine/kvfile.hpp: protected key-value files in a working directory:
// sealed with a per-install key, written whole (temp file, flush, rename).
// They fail safe: only regular files of at most kKvMaxBytes are read; a file
// that cannot be opened or verified is moved aside once (NAME.unreadable-DATE)
// and the game goes on with defaults; an existing key is never replaced: when
// it cannot be read, nothing protected is written, moved or removed until the
// working directory is set again (the next launch).
#pragma once
#include "engine/calls.hpp"
#include "engine/value.hpp"
#include <array>
#include <functional>
#include <map>
#include <optional>
#include <string>

namespace gv {

using KVMap = std::map<std::string, Value>;

/// The largest protected file (or key file) that is read, in bytes.
constexpr std::size_t kKvMaxBytes = 256 * 1024;

/// A store of protected files: the working directory's files (KvDisk), or a stand-in put in
/// front of them by a backend: a recording that keeps what each read gave, a replay that gives
/// back what was recorded and writes nothing.
class KvStore {
public:
    virtual ~KvStore() = default;
#define GV_FILES_CALL GV_PURE_CALL
#include "engine/platform_calls.inc"
};

/// The protected files of one working directory, sealed with the key kept beside them, which
/// is read once. Each backend holds one, so two worlds in one process keep their files apart.
class KvDisk final : public KvStore {
public:
    explicit KvDisk(std::string dir = ".");
    ~KvDisk() override;
    KvDisk(const KvDisk&) = delete;
    KvDisk& operator=(const KvDisk&) = delete;

    /// Takes another working directory; its key is read afresh (an unreadable one no longer
    /// locks the files).
    void setDir(const std::string& dir);
    const std::string& dir() const { return dir_; }

    std::optional<KVMap> load(const std::string& name) override { return read(name, false); }
    std::optional<KVMap> inspect(const std::string& name) override { return read(name, true); }
    bool save(const std::string& name, const KVMap& map) override;
    bool exists(const std::string& name) override;
    bool writable() override { return key_ != KeyState::Locked; }
    void remove(const std::string& name) override;

    /// Where log lines about files go (the backend's debug console); none: standard error.
    std::function<void(const std::string&)> log;
    /// The date stamp (YYYY-MM-DD) of a moved-aside file's name (the backend's date); none: the
    /// wall clock.
    std::function<std::string()> date;

private:
    enum class KeyState { Unknown, Ready, Locked };
    void say(const std::string& line);
    bool haveKey(bool mayCreate);
    bool keyStillOnDisk();
    std::optional<KVMap> unseal(const std::string& bytes);
    std::optional<KVMap> read(const std::string& name, bool inspectOnly);
    void moveAside(const std::string& name, const std::string& reason);

    std::string dir_;
    KeyState key_ = KeyState::Unknown;
    std::array<unsigned char, 32> keyBytes_{};
};

/// The game's way to its protected files, owned by the World over its platform's store: every
/// call goes to the store, a file written is told to `onWrite`, and the player is told through
/// `onAlert`, once a launch, when the store turns unwritable during a call (an existing key
/// that cannot be read) or a write fails (a full or read-only folder), whatever store is in
/// place.
class KvFiles {
public:
    explicit KvFiles(KvStore& store) : store_(store) {}
    bool save(const std::string& name, const KVMap& map);
    std::optional<KVMap> load(const std::string& name);
    std::optional<KVMap> inspect(const std::string& name);
    bool exists(const std::string& name) { return store_.exists(name); }
    bool writable() { return store_.writable(); }
    void remove(const std::string& name) { store_.remove(name); }

    /// A new launch on the same files (a test's, or a restart in place): a failed write is told
    /// to the player again.
    void newLaunch() { writeFailTold_ = false; }

    std::function<void(const std::string&)> onWrite;
    std::function<void(const std::string&)> onAlert;

private:
    template <class F> auto watched(F call);
    KvStore& store_;
    bool writeFailTold_ = false;  ///< a failed write has been told to the player this launch
};

}  // namespace gv
