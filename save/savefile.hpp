// save/savefile.hpp: the local save file "gravsave.dat": best score, rank,
// device binding and the two sound settings.
#pragma once

namespace gv {

inline constexpr const char* kSaveFile = "gravsave.dat";

/// Reads the save file into the global state and applies the device binding
/// (which may rewrite the file). A missing or unreadable file leaves the defaults.
void loadData();
/// Writes the five keys from the global state, replacing the file whole.
void saveData();

}  // namespace gv
