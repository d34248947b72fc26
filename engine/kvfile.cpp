// engine/kvfile.cpp: protected key-value files. A file is a versioned header,
// a nonce and the map as JSON sealed with libsodium's secretbox under a
// per-install key kept beside it, readable by the owner only. Reading fails
// safe: nothing that cannot be read is ever overwritten.
#include "engine/kvfile.hpp"
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <sodium.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace gv {

namespace fs = std::filesystem;

namespace {

const char kMagic[] = "GVKV1";  // bump the digit when the layout changes
const char* kKeyFile = ".gravanta.key";
static_assert(crypto_secretbox_KEYBYTES == 32, "KvDisk keeps a key of 32 bytes");

/// A new file beside `path` under a name no other writer holds (a second game on the same
/// directory saves at the same moment): NAME.tmp-RANDOM, created exclusively, never through a
/// link or a FIFO someone put there. -1 when none can be made.
int openTemporary(const fs::path& path, mode_t mode, fs::path& tmp) {
    for (int attempt = 0; attempt < 8; ++attempt) {
        unsigned char r[6];
        randombytes_buf(r, sizeof r);
        char hex[sizeof r * 2 + 1];
        sodium_bin2hex(hex, sizeof hex, r, sizeof r);
        tmp = path;
        tmp += std::string(".tmp-") + hex;
        const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

/// Holds an exclusive lock on the working directory while it lives: the key is read or made
/// by one launch at a time, so two first launches cannot each make a key of their own.
class DirLock {
public:
    explicit DirLock(const std::string& dir) : fd_(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
        if (fd_ >= 0)
            while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
            }
    }
    ~DirLock() {
        if (fd_ >= 0) ::close(fd_);  // closing releases the lock
    }
    DirLock(const DirLock&) = delete;
    DirLock& operator=(const DirLock&) = delete;

private:
    int fd_;
};

bool writeWhole(const fs::path& path, const std::string& bytes, mode_t mode) {
    fs::path tmp;
    int fd = openTemporary(path, mode, tmp);
    if (fd < 0) return false;
    size_t off = 0;
    while (off < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + off, bytes.size() - off);
        if (n <= 0) {
            ::close(fd);
            ::unlink(tmp.c_str());
            return false;
        }
        off += static_cast<size_t>(n);
    }
    bool ok = ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    if (!ok || std::rename(tmp.c_str(), path.c_str()) != 0) {
        ::unlink(tmp.c_str());
        return false;
    }
    int dir = ::open(path.parent_path().empty() ? "." : path.parent_path().c_str(), O_RDONLY);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

enum class Read { Ok, Missing, NotRegular, TooLarge, CannotOpen };

/// Reads a regular file of at most kKvMaxBytes. A directory, FIFO or device
/// is refused before it is opened for reading, so it can neither throw nor hang.
Read readBounded(const fs::path& path, std::string& out, std::string& why) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) return Read::Missing;
        why = std::strerror(errno);
        return Read::CannotOpen;
    }
    if (!S_ISREG(st.st_mode)) return Read::NotRegular;
    if (static_cast<std::size_t>(st.st_size) > kKvMaxBytes) return Read::TooLarge;
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        why = std::strerror(errno);
        return Read::CannotOpen;
    }
    // the name may have been swapped between the stat and the open
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return Read::NotRegular;
    }
    out.clear();
    char buf[16384];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            why = std::strerror(errno);
            ::close(fd);
            return Read::CannotOpen;
        }
        if (n == 0) break;
        out.append(buf, static_cast<size_t>(n));
        if (out.size() > kKvMaxBytes) {
            ::close(fd);
            return Read::TooLarge;
        }
    }
    ::close(fd);
    return Read::Ok;
}

std::string describe(Read r, const std::string& why) {
    switch (r) {
    case Read::NotRegular: return "not a regular file";
    case Read::TooLarge: return "larger than " + std::to_string(kKvMaxBytes) + " bytes";
    case Read::CannotOpen: return "cannot be opened (" + why + ")";
    default: return "unreadable";
    }
}

std::string wallDate() {
    std::time_t t = std::time(nullptr);
    std::tm tm {};
    localtime_r(&t, &tm);
    char buf[16];
    std::strftime(buf, sizeof buf, "%Y-%m-%d", &tm);
    return buf;
}

}  // namespace

KvDisk::KvDisk(std::string dir) : dir_(dir.empty() ? "." : std::move(dir)) {}

KvDisk::~KvDisk() { sodium_memzero(keyBytes_.data(), keyBytes_.size()); }

void KvDisk::setDir(const std::string& dir) {
    dir_ = dir.empty() ? "." : dir;
    key_ = KeyState::Unknown;
    sodium_memzero(keyBytes_.data(), keyBytes_.size());
}

void KvDisk::say(const std::string& line) {
    if (log) log(line);
    else std::fprintf(stderr, "%s\n", line.c_str());
}

/// Moves file `name` aside under a name no earlier move took; one log line either way.
void KvDisk::moveAside(const std::string& name, const std::string& reason) {
    const fs::path dir(dir_);
    const std::string base = name + ".unreadable-" + (date ? date() : wallDate());
    std::string aside = base;
    struct stat st {};
    for (int n = 2; ::lstat((dir / aside).c_str(), &st) == 0 && n < 1000; ++n) aside = base + "-" + std::to_string(n);
    if (std::rename((dir / name).c_str(), (dir / aside).c_str()) == 0)
        say("file " + name + ": " + reason + ", moved aside as " + aside + "; defaults taken");
    else
        say("file " + name + ": " + reason + ", could not be moved aside (" + std::strerror(errno) + "); defaults taken");
}

/// The per-install key, made on first use when there is none. An existing key
/// that cannot be read is never replaced: the working directory is locked
/// until it is set again, said once in the log and once to the player.
bool KvDisk::haveKey(bool mayCreate) {
    if (key_ == KeyState::Ready) return true;
    if (key_ == KeyState::Locked) return false;
    if (sodium_init() < 0) return false;
    const fs::path p = fs::path(dir_) / kKeyFile;
    std::error_code ec;
    if (mayCreate) fs::create_directories(dir_, ec);
    const DirLock lock(dir_);
    std::string bytes, why;
    Read r = readBounded(p, bytes, why);
    if (r == Read::Ok && bytes.size() == keyBytes_.size()) {
        std::copy(bytes.begin(), bytes.end(), keyBytes_.begin());
        sodium_memzero(bytes.data(), bytes.size());
        key_ = KeyState::Ready;
        return true;
    }
    if (r != Read::Missing) {
        key_ = KeyState::Locked;
        say(std::string("key ") + kKeyFile + ": " + (r == Read::Ok ? "damaged" : describe(r, why)) +
            "; playing on with defaults, nothing is saved this launch");
        return false;  // the player is told by the call that found it (KvFiles)
    }
    if (!mayCreate) return false;
    unsigned char fresh[crypto_secretbox_KEYBYTES];
    crypto_secretbox_keygen(fresh);
    bool ok = writeWhole(p, std::string(reinterpret_cast<char*>(fresh), sizeof fresh), 0600);
    if (ok) {
        std::copy(fresh, fresh + sizeof fresh, keyBytes_.begin());
        key_ = KeyState::Ready;
    }
    sodium_memzero(fresh, sizeof fresh);
    return ok;
}

/// The map sealed in `bytes`, or nullopt when it does not verify.
std::optional<KVMap> KvDisk::unseal(const std::string& bytes) {
    const size_t head = sizeof kMagic - 1;
    if (bytes.size() < head + crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES ||
        bytes.compare(0, head, kMagic) != 0)
        return std::nullopt;
    auto* nonce = reinterpret_cast<const unsigned char*>(bytes.data() + head);
    auto* sealed = nonce + crypto_secretbox_NONCEBYTES;
    size_t sealedLen = bytes.size() - head - crypto_secretbox_NONCEBYTES;
    std::string plain(sealedLen - crypto_secretbox_MACBYTES, '\0');
    if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(plain.data()), sealed, sealedLen, nonce,
                                   keyBytes_.data()) != 0)
        return std::nullopt;
    auto j = nlohmann::json::parse(plain, nullptr, false);
    sodium_memzero(plain.data(), plain.size());
    if (!j.is_object()) return std::nullopt;
    KVMap map;
    for (auto& [k, v] : j.items()) {
        if (v.is_string()) map[k] = v.get<std::string>();
        else if (v.is_number()) map[k] = v.get<double>();
    }
    return map;
}

std::optional<KVMap> KvDisk::read(const std::string& name, bool inspectOnly) {
    const fs::path p = fs::path(dir_) / name;
    std::string bytes, why;
    Read r = readBounded(p, bytes, why);
    if (r == Read::Missing) return std::nullopt;
    if (!haveKey(!inspectOnly)) {
        if (!inspectOnly && key_ != KeyState::Locked) say("file " + name + ": no key, taken as missing");
        return std::nullopt;
    }
    std::optional<KVMap> map;
    if (r == Read::Ok) map = unseal(bytes);
    if (!map && !inspectOnly) moveAside(name, r == Read::Ok ? "unreadable" : describe(r, why));
    return map;
}

/// The key this launch seals with is still the one on disk: a key removed while the game runs
/// is put back (else every file written from now on could never be opened again); a different
/// key in its place (another launch made one) means nothing is written that it cannot open.
bool KvDisk::keyStillOnDisk() {
    const fs::path p = fs::path(dir_) / kKeyFile;
    const DirLock lock(dir_);
    std::string bytes, why;
    const Read r = readBounded(p, bytes, why);
    const bool same = r == Read::Ok && bytes.size() == keyBytes_.size() &&
                      sodium_memcmp(bytes.data(), keyBytes_.data(), keyBytes_.size()) == 0;
    sodium_memzero(bytes.data(), bytes.size());
    if (same) return true;
    if (r == Read::Missing) {
        const bool put = writeWhole(p, std::string(reinterpret_cast<char*>(keyBytes_.data()), keyBytes_.size()), 0600);
        say(std::string("key ") + kKeyFile + (put ? ": gone while the game ran, written again"
                                                 : ": gone while the game ran and cannot be written again"));
        return put;
    }
    say(std::string("key ") + kKeyFile + ": no longer the key this launch reads; nothing is saved");
    return false;
}

bool KvDisk::save(const std::string& name, const KVMap& map) {
    if (key_ == KeyState::Locked) return false;  // said once when the key was found unreadable
    nlohmann::json j = nlohmann::json::object();
    for (const auto& [k, v] : map) {
        if (isText(v)) j[k] = asText(v);
        else j[k] = asNumber(v);
    }
    std::string plain = j.dump();
    if (!haveKey(true)) {
        if (key_ != KeyState::Locked) say("file " + name + ": no key, not saved");
        return false;
    }
    if (!keyStillOnDisk()) return false;
    std::string out(kMagic, sizeof kMagic - 1);
    std::vector<unsigned char> nonce(crypto_secretbox_NONCEBYTES);
    randombytes_buf(nonce.data(), nonce.size());
    std::vector<unsigned char> sealed(plain.size() + crypto_secretbox_MACBYTES);
    crypto_secretbox_easy(sealed.data(), reinterpret_cast<const unsigned char*>(plain.data()), plain.size(),
                          nonce.data(), keyBytes_.data());
    sodium_memzero(plain.data(), plain.size());
    out.append(reinterpret_cast<char*>(nonce.data()), nonce.size());
    out.append(reinterpret_cast<char*>(sealed.data()), sealed.size());
    // A file its own reader would refuse is never written: the old one stays, readable.
    if (out.size() > kKvMaxBytes) {
        say("file " + name + ": " + std::to_string(out.size()) + " bytes, over the " +
                std::to_string(kKvMaxBytes) + " that are read; not written");
        return false;
    }
    std::error_code ec;
    fs::create_directories(dir_, ec);
    if (!writeWhole(fs::path(dir_) / name, out, 0600)) {
        say("file " + name + ": could not be written");
        return false;
    }
    return true;
}

bool KvDisk::exists(const std::string& name) {
    std::error_code ec;
    return fs::exists(fs::path(dir_) / name, ec);
}

void KvDisk::remove(const std::string& name) {
    if (key_ == KeyState::Locked) return;
    std::error_code ec;
    fs::remove(fs::path(dir_) / name, ec);
}

/// Runs one call on the store; when the store turned unwritable during it (an existing key
/// that cannot be read), the player is told, once, as the call that found it.
template <class F> auto KvFiles::watched(F call) {
    const bool before = store_.writable();
    auto result = call();
    if (before && !store_.writable() && onAlert)
        onAlert("The game's key file cannot be read, so your saved data cannot be opened. "
                "You can play, but nothing will be saved until the next launch.");
    return result;
}

bool KvFiles::save(const std::string& name, const KVMap& map) {
    const bool ok = watched([&] { return store_.save(name, map); });
    if (ok && onWrite) onWrite(name);
    // A folder that cannot be written (read-only, full) keeps the old files; the player hears
    // of it once, not at every save, and not again when the unreadable key already said so.
    if (!ok && store_.writable() && !writeFailTold_) {
        writeFailTold_ = true;
        if (onAlert)
            onAlert("Your progress could not be saved: the game's data folder cannot be written "
                    "(full or read-only). The game plays on; your last saved data is kept.");
    }
    return ok;
}

std::optional<KVMap> KvFiles::load(const std::string& name) {
    return watched([&] { return store_.load(name); });
}

std::optional<KVMap> KvFiles::inspect(const std::string& name) {
    return watched([&] { return store_.inspect(name); });
}

}  // namespace gv
