// fuzz/kvfile_fuzz.cpp: the protected-file loader. The first byte picks what the rest is: odd,
// the plain text sealed under the install's key (so the map reader behind the seal is reached);
// even, the file's bytes as they stand. Whatever loads must save and load back the same map.
#include "engine/kvfile.hpp"
#include "fuzz/fuzz_world.hpp"
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sodium.h>
#include <unistd.h>
#include <vector>

namespace {

std::string gDir;
std::string gKey;

/// The fuzzed files: quiet, and a moved-aside file always takes the same name.
gv::KvDisk& disk() {
    static gv::KvDisk d;
    return d;
}

/// The file's layout as the engine writes it: header, nonce, sealed text.
std::string seal(const std::string& plain) {
    std::string out = "GVKV1";
    unsigned char nonce[crypto_secretbox_NONCEBYTES] = {};
    std::vector<unsigned char> sealed(plain.size() + crypto_secretbox_MACBYTES);
    crypto_secretbox_easy(sealed.data(), reinterpret_cast<const unsigned char*>(plain.data()), plain.size(), nonce,
                          reinterpret_cast<const unsigned char*>(gKey.data()));
    out.append(reinterpret_cast<char*>(nonce), sizeof nonce);
    out.append(reinterpret_cast<char*>(sealed.data()), sealed.size());
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (sodium_init() < 0) std::abort();
    gDir = gv::fuzz::memoryDir();
    disk().setDir(gDir);
    disk().log = [](const std::string&) {};
    disk().date = [] { return std::string("fuzz"); };
    if (!disk().save("first.dat", gv::KVMap{})) std::abort();  // makes the key
    std::ifstream k(gDir + "/.gravanta.key", std::ios::binary);
    gKey.assign(std::istreambuf_iterator<char>(k), std::istreambuf_iterator<char>());
    if (gKey.size() != crypto_secretbox_KEYBYTES) std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::string bytes = (data[0] & 1) ? seal(rest) : rest;
    const std::string path = gDir + "/f.dat";
    {
        std::FILE* f = std::fopen(path.c_str(), "wb");
        if (!f) std::abort();
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    if (auto map = disk().load("f.dat")) {
        if (!disk().save("f.dat", *map)) std::abort();
        auto back = disk().load("f.dat");
        if (!back || *back != *map) std::abort();  // what was read is written and read back whole
    }
    ::unlink(path.c_str());
    ::unlink((path + ".unreadable-fuzz").c_str());
    return 0;
}
