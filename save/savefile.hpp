// save/savefile.hpp: the local save file "gravsave.dat": best score, rank,
// device binding and the two sound settings.
#pragma once
#include <optional>

namespace gv {

inline constexpr const char* kSaveFile = "gravsave.dat";

/// Reads the save file into the global state and applies the device binding
/// (which may rewrite the file). A missing or unreadable file leaves the defaults.
void loadData();
/// The "music" setting of the save file, when the file exists, opens and holds
/// the key. Reads nothing else and writes nothing: no key is made and a damaged
/// file is left where it is (the arcade room's loadData deals with it).
std::optional<int> savedMusic();
/// Writes the five keys from the global state, replacing the file whole.
void saveData();

}  // namespace gv
