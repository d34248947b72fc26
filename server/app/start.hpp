// What the server does before it serves: the answers it gives at once (--help, --version,
// --client-tag), the address key, the descriptor limit. Handles no events.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/options.hpp"
#include "core/address.hpp"

namespace gv {

/// For --help, --version and --client-tag, prints the answer and gives the exit status;
/// nullopt for a run that serves. libsodium must be started.
std::optional<int> answerAtOnce(const ServerOptions& options);

/// Makes whatever is missing of the folders that hold the address key and (the embedded store)
/// the database, each new part owner-only; folders that exist keep their modes. False, with why
/// in `error`.
bool makeStateFolders(const ServerOptions& options, std::string& error);

/// The hasher of client addresses under the key at `path`, made on first start (owner only);
/// the key itself is wiped from memory once the hasher holds it. Null, with why in `error`.
std::shared_ptr<const AddressHasher> openAddressHasher(const std::string& path, std::string& error);

/// Every open connection takes a descriptor: allows as many as the system lets this process have.
void raiseDescriptorLimit();

}  // namespace gv
