// engine/kvfile.hpp: protected key-value files in the working directory:
// sealed with a per-install key, written whole (temp file, flush, rename).
// They fail safe: only regular files of at most kKvMaxBytes are read; a file
// that cannot be opened or verified is moved aside once (NAME.unreadable-DATE)
// and the game goes on with defaults; an existing key is never replaced: when
// it cannot be read, nothing protected is written, moved or removed until the
// working directory is set again (the next launch).
#pragma once
#include "engine/value.hpp"
#include <map>
#include <optional>
#include <string>

namespace gv {

using KVMap = std::map<std::string, Value>;

/// The largest protected file (or key file) that is read, in bytes.
constexpr std::size_t kKvMaxBytes = 256 * 1024;

/// The game's working directory for its files.
void setDataDir(const std::string& dir);
const std::string& dataDir();

/// Writes the map to file `name` of the working directory. False (with one
/// log line) when it cannot be written; the old file then stays whole.
bool kvSave(const std::string& name, const KVMap& map);
/// Reads file `name`; nullopt when missing or unreadable. An unreadable file
/// (not a regular file, too large, not openable, not verifying) is moved
/// aside with one log line, so the next save starts afresh without
/// destroying it. With an unreadable key nothing is moved: nullopt.
std::optional<KVMap> kvLoad(const std::string& name);
/// Reads file `name` as kvLoad does, but never moves a file nor makes a key
/// (for inspection, as the driver's `file` command).
std::optional<KVMap> kvInspect(const std::string& name);
/// False once the key exists but cannot be read: nothing protected is written this launch.
bool kvWritable();
bool kvExists(const std::string& name);
/// Removes file `name` (not while the key cannot be read).
void kvRemove(const std::string& name);
/// Where the game's protected files are read and written: the working directory's files (the
/// disk store, the default), or a stand-in put in front of them: a recording that keeps what
/// each read gave, a replay that gives back what was recorded and writes nothing. kvLoad,
/// kvInspect, kvSave, kvExists, kvWritable and kvRemove all go to the store in place; the write
/// and alert hooks below are called by them, not by a store, so a stand-in raises them as the
/// disk would (the alert when the store turns unwritable during a call).
class KvStore {
public:
    virtual ~KvStore() = default;
    virtual std::optional<KVMap> load(const std::string& name) = 0;
    virtual std::optional<KVMap> inspect(const std::string& name) = 0;
    virtual bool save(const std::string& name, const KVMap& map) = 0;
    virtual bool exists(const std::string& name) = 0;
    virtual bool writable() = 0;
    virtual void remove(const std::string& name) = 0;
};
/// The working directory's files, whatever store is in place (a tool that looks at the files
/// themselves, as the driver's `file` command, reads them here).
KvStore& kvDisk();
/// Puts `store` in front of the files (not owned; it outlives its use); null: the disk again.
void setKvStore(KvStore* store);

/// Where log lines about files go (set by the world to the debug console).
void setKvLogger(void (*logger)(const std::string&));
/// Told the name of every file written (set by the world to the platform's record).
void setKvWriteHook(void (*hook)(const std::string&));
/// Told, once per working directory, a message for the player when the key
/// cannot be read (set by the world to a message box).
void setKvAlertHook(void (*hook)(const std::string&));
/// Gives the date stamp (YYYY-MM-DD) of a moved-aside file's name (set by the
/// world to the platform's date; the wall clock otherwise).
void setKvDateHook(std::string (*hook)());

}  // namespace gv
