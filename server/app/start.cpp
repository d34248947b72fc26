// What the server does before it serves.
#include "app/start.hpp"

#include <sodium.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "gravanta_version.hpp"

namespace gv {

std::optional<int> answerAtOnce(const ServerOptions& options) {
    if (options.help) {
        std::fputs(usageText(), stdout);
        return 0;
    }
    if (options.version) {
        std::printf("gravanta-server %s\n", kVersion);
        return 0;
    }
    if (options.clientTag.empty()) return std::nullopt;
    // Only an existing key: a new one would give a tag no log holds.
    std::error_code ec;
    if (!std::filesystem::exists(options.addressKeyPath, ec)) {
        std::fprintf(stderr, "gravanta-server: no address key at %s\n", options.addressKeyPath.c_str());
        return 1;
    }
    std::string error;
    auto hasher = openAddressHasher(options.addressKeyPath, error);
    if (!hasher) {
        std::fprintf(stderr, "gravanta-server: %s\n", error.c_str());
        return 1;
    }
    std::printf("%s\n", hasher->tag(rateLimitKey(options.clientTag)).c_str());
    return 0;
}

namespace {

// Makes whatever is missing of the folder that holds a state file, each new part owner-only
// (folders that exist keep their modes): the database and the address key hold what only the
// service may read, and nothing else makes their folder on a fresh machine.
bool makeStateFolder(const std::string& file, std::string& error) {
    const std::filesystem::path folder = std::filesystem::path(file).parent_path();
    if (folder.empty()) return true;
    std::filesystem::path part;
    for (const auto& name : folder) {
        part /= name;
        if (::mkdir(part.c_str(), 0700) == 0 || errno == EEXIST) continue;
        error = "cannot create the folder " + part.string() + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

}  // namespace

bool makeStateFolders(const ServerOptions& options, std::string& error) {
    // On a fresh machine neither the key's folder nor the database's exists.
    const bool cluster = options.store == "cluster";
    for (const std::string& file : {options.addressKeyPath, cluster ? std::string() : options.dbPath})
        if (!file.empty() && !makeStateFolder(file, error)) return false;
    return true;
}

std::shared_ptr<const AddressHasher> openAddressHasher(const std::string& path, std::string& error) {
    auto key = loadOrCreateAddressKey(path, error);
    if (!key) return nullptr;
    auto hasher = std::make_shared<const AddressHasher>(*key);
    sodium_memzero(key->data(), key->size());
    return hasher;
}

void raiseDescriptorLimit() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
}

}  // namespace gv
