// engine/kvfile.cpp: protected key-value files. A file is a versioned header,
// a nonce and the map as JSON sealed with libsodium's secretbox under a
// per-install key kept beside it, readable by the owner only.
#include "engine/kvfile.hpp"
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace gv {

namespace fs = std::filesystem;

namespace {

const char kMagic[] = "GVKV1";  // bump the digit when the layout changes
const char* kKeyFile = ".gravanta.key";
std::string gDataDir = ".";
void (*gLogger)(const std::string&) = nullptr;
void (*gWriteHook)(const std::string&) = nullptr;

void logLine(const std::string& s) {
    if (gLogger) gLogger(s);
    else std::fprintf(stderr, "%s\n", s.c_str());
}

bool writeWhole(const fs::path& path, const std::string& bytes, mode_t mode) {
    fs::path tmp = path;
    tmp += ".tmp";
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, mode);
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

bool readWhole(const fs::path& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

/// The per-install key, made on first use.
bool installKey(unsigned char key[crypto_secretbox_KEYBYTES]) {
    if (sodium_init() < 0) return false;
    fs::path p = fs::path(gDataDir) / kKeyFile;
    std::string bytes;
    if (readWhole(p, bytes) && bytes.size() == crypto_secretbox_KEYBYTES) {
        std::copy(bytes.begin(), bytes.end(), key);
        return true;
    }
    crypto_secretbox_keygen(key);
    std::error_code ec;
    fs::create_directories(gDataDir, ec);
    return writeWhole(p, std::string(reinterpret_cast<char*>(key), crypto_secretbox_KEYBYTES), 0600);
}

}  // namespace

void setDataDir(const std::string& dir) { gDataDir = dir.empty() ? "." : dir; }
const std::string& dataDir() { return gDataDir; }
void setKvLogger(void (*logger)(const std::string&)) { gLogger = logger; }
void setKvWriteHook(void (*hook)(const std::string&)) { gWriteHook = hook; }

bool kvSave(const std::string& name, const KVMap& map) {
    nlohmann::json j = nlohmann::json::object();
    for (const auto& [k, v] : map) {
        if (isText(v)) j[k] = asText(v);
        else j[k] = asNumber(v);
    }
    std::string plain = j.dump();
    unsigned char key[crypto_secretbox_KEYBYTES];
    if (!installKey(key)) {
        logLine("file " + name + ": no key, not saved");
        return false;
    }
    std::string out(kMagic, sizeof kMagic - 1);
    std::vector<unsigned char> nonce(crypto_secretbox_NONCEBYTES);
    randombytes_buf(nonce.data(), nonce.size());
    std::vector<unsigned char> sealed(plain.size() + crypto_secretbox_MACBYTES);
    crypto_secretbox_easy(sealed.data(), reinterpret_cast<const unsigned char*>(plain.data()), plain.size(),
                          nonce.data(), key);
    sodium_memzero(key, sizeof key);
    out.append(reinterpret_cast<char*>(nonce.data()), nonce.size());
    out.append(reinterpret_cast<char*>(sealed.data()), sealed.size());
    std::error_code ec;
    fs::create_directories(gDataDir, ec);
    if (!writeWhole(fs::path(gDataDir) / name, out, 0600)) {
        logLine("file " + name + ": could not be written");
        return false;
    }
    if (gWriteHook) gWriteHook(name);
    return true;
}

std::optional<KVMap> kvLoad(const std::string& name) {
    fs::path p = fs::path(gDataDir) / name;
    std::string bytes;
    if (!readWhole(p, bytes)) return std::nullopt;
    const size_t head = sizeof kMagic - 1;
    unsigned char key[crypto_secretbox_KEYBYTES];
    if (bytes.size() < head + crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES ||
        bytes.compare(0, head, kMagic) != 0 || !installKey(key)) {
        logLine("file " + name + ": unreadable, taken as missing");
        return std::nullopt;
    }
    auto* nonce = reinterpret_cast<const unsigned char*>(bytes.data() + head);
    auto* sealed = nonce + crypto_secretbox_NONCEBYTES;
    size_t sealedLen = bytes.size() - head - crypto_secretbox_NONCEBYTES;
    std::string plain(sealedLen - crypto_secretbox_MACBYTES, '\0');
    int bad = crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(plain.data()), sealed, sealedLen, nonce, key);
    sodium_memzero(key, sizeof key);
    if (bad != 0) {
        logLine("file " + name + ": unreadable, taken as missing");
        return std::nullopt;
    }
    auto j = nlohmann::json::parse(plain, nullptr, false);
    if (!j.is_object()) {
        logLine("file " + name + ": unreadable, taken as missing");
        return std::nullopt;
    }
    KVMap map;
    for (auto& [k, v] : j.items()) {
        if (v.is_string()) map[k] = v.get<std::string>();
        else if (v.is_number()) map[k] = v.get<double>();
    }
    return map;
}

bool kvExists(const std::string& name) {
    std::error_code ec;
    return fs::exists(fs::path(gDataDir) / name, ec);
}

void kvRemove(const std::string& name) {
    std::error_code ec;
    fs::remove(fs::path(gDataDir) / name, ec);
}

}  // namespace gv
