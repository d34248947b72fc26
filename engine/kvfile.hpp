// engine/kvfile.hpp: protected key-value files in the working directory:
// sealed with a per-install key, written whole (temp file, flush, rename).
#pragma once
#include "engine/value.hpp"
#include <map>
#include <optional>
#include <string>

namespace gv {

using KVMap = std::map<std::string, Value>;

/// The game's working directory for its files.
void setDataDir(const std::string& dir);
const std::string& dataDir();

/// Writes the map to file `name` of the working directory. False (with one
/// log line) when it cannot be written; the old file then stays whole.
bool kvSave(const std::string& name, const KVMap& map);
/// Reads file `name`; nullopt when missing or unreadable (one log line for unreadable).
std::optional<KVMap> kvLoad(const std::string& name);
bool kvExists(const std::string& name);
/// Removes file `name`.
void kvRemove(const std::string& name);
/// Where log lines about files go (set by the world to the debug console).
void setKvLogger(void (*logger)(const std::string&));
/// Told the name of every file written (set by the world to the platform's record).
void setKvWriteHook(void (*hook)(const std::string&));

}  // namespace gv
