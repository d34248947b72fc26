// Client addresses: strict parsing, the network a client counts as, trusted networks, keyed hashes.
// Handles no events; inet_pton/inet_ntop for the forms, libsodium for the hash and the key.
#include "core/address.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <sodium.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <functional>
#include <string>

namespace gv {
namespace {

// Turns address text into a fixed binary form and derives from it the strings and hashes that
// stand for a client. Parsing comes first and folds IPv4-mapped addresses into IPv4, so later
// steps see one form per address. Client keys, neighbourhoods and network matches then all rest on
// clearing the bits past a prefix. AddressHasher hashes the resulting key text with a secret that
// loadOrCreateAddressKey() reads from a file or makes, so the hashes stay the same across restarts
// only while that file is kept.
constexpr std::size_t kAddressTextMax = 64;
constexpr std::uint8_t kMappedPrefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};

IpAddress masked(const IpAddress& a, int bits) {
    IpAddress out = a;
    int total = a.v6 ? 128 : 32;
    for (int i = 0; i < total / 8; ++i) {
        // How many of the prefix's bits are left for this byte: 8 or more keep it whole, 0 or less
        // clear it. For a /20, byte 2 has 20 - 16 = 4 left, so its mask is 0xff << 4 cut to 0xf0,
        // and byte 3 becomes 0.
        int keep = bits - i * 8;
        if (keep >= 8) continue;
        out.bytes[static_cast<std::size_t>(i)] &= keep <= 0 ? 0 : static_cast<std::uint8_t>(0xff << (8 - keep));
    }
    return out;
}

}  // namespace

std::optional<IpAddress> parseIpAddress(std::string_view text) {
    char buf[kAddressTextMax];
    // A text of exactly the buffer's size is refused too, since inet_pton() needs room for the
    // closing zero that a string_view may lack.
    if (text.empty() || text.size() >= sizeof buf) return std::nullopt;
    std::memcpy(buf, text.data(), text.size());
    buf[text.size()] = '\0';
    IpAddress out;
    if (text.find(':') == std::string_view::npos) {
        if (inet_pton(AF_INET, buf, out.bytes.data()) != 1) return std::nullopt;
        return out;
    }
    if (inet_pton(AF_INET6, buf, out.bytes.data()) != 1) return std::nullopt;
    if (std::memcmp(out.bytes.data(), kMappedPrefix, sizeof kMappedPrefix) == 0) {
        // Starts from a fresh address so that the twelve unused bytes are zero: equality compares
        // all sixteen, and a mapped address must equal the same one written plainly.
        IpAddress v4;
        std::memcpy(v4.bytes.data(), out.bytes.data() + sizeof kMappedPrefix, 4);
        return v4;
    }
    out.v6 = true;
    return out;
}

std::string toText(const IpAddress& address) {
    char buf[INET6_ADDRSTRLEN];
    if (!inet_ntop(address.v6 ? AF_INET6 : AF_INET, address.bytes.data(), buf, sizeof buf)) return "?";
    return buf;
}

std::string clientKey(const IpAddress& address) {
    if (!address.v6) return toText(address);
    return toText(masked(address, kIpv6ClientPrefixBits)) + "/" + std::to_string(kIpv6ClientPrefixBits);
}

bool IpNetwork::contains(const IpAddress& address) const {
    // The families never match each other; a mapped address was already made IPv4 when parsed.
    if (address.v6 != base.v6) return false;
    return masked(address, prefixBits) == masked(base, prefixBits);
}

std::optional<IpNetwork> parseIpNetwork(std::string_view text) {
    std::size_t slash = text.find('/');
    auto address = parseIpAddress(text.substr(0, slash));
    if (!address) return std::nullopt;
    // Parsing has dropped the mapped form, so the colon in the text is what still shows that the
    // prefix length counts from 128 bits.
    bool mapped = !address->v6 && text.substr(0, slash).find(':') != std::string_view::npos;
    int maxBits = address->v6 || mapped ? 128 : 32;
    int bits = maxBits;
    if (slash != std::string_view::npos) {
        std::string_view digits = text.substr(slash + 1);
        auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), bits);
        if (digits.empty() || ec != std::errc{} || end != digits.data() + digits.size() || bits < 0 || bits > maxBits) {
            return std::nullopt;
        }
        // An IPv4-mapped network ("::ffff:10.0.0.0/104") is the IPv4 network it maps.
        if (mapped) {
            // Below 96 the prefix would cut into the mapping itself and name no IPv4 network. From
            // there on the first 96 bits are taken off: /104 becomes /8.
            if (bits < 96) return std::nullopt;
            bits -= 96;
        }
    } else if (mapped) {
        bits = 32;
    }
    return IpNetwork{*address, bits};
}

std::optional<std::vector<IpNetwork>> parseIpNetworkList(std::string_view text) {
    std::vector<IpNetwork> out;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t comma = text.find(',', start);
        if (comma == std::string_view::npos) comma = text.size();
        auto network = parseIpNetwork(text.substr(start, comma - start));
        if (!network) return std::nullopt;
        out.push_back(*network);
        start = comma + 1;
    }
    return out;
}

namespace {
std::atomic<std::uint64_t> gHasherIds{0};
}  // namespace

// Ids start at 1, so the 0 in an unused slot of the remembered hashes matches no hasher.
AddressHasher::AddressHasher(const std::array<std::uint8_t, kAddressKeyBytes>& key)
    : key_(key), id_(gHasherIds.fetch_add(1, std::memory_order_relaxed) + 1) {}

AddressHash AddressHasher::hash(std::string_view clientKey) const {
    // Every request hashes its client at least once (the log's tag), a score report again for
    // its limits and binding, and the same few clients send most of them: each thread keeps
    // the last hashes it made, so that a client's requests pay for one keyed hash.
    struct Remembered {
        std::uint64_t hasher = 0;
        std::string client;
        AddressHash hash{};
    };
    constexpr std::size_t kRemembered = 16;
    thread_local std::array<Remembered, kRemembered> remembered;
    // Clients that fall on the same slot overwrite each other, which costs a new hash but never
    // gives a wrong one, since the id and the full key text are compared before a hash is reused.
    Remembered& r = remembered[std::hash<std::string_view>{}(clientKey) % kRemembered];
    if (r.hasher == id_ && r.client == clientKey) return r.hash;
    AddressHash out{};
    crypto_generichash(out.data(), out.size(), reinterpret_cast<const unsigned char*>(clientKey.data()),
                       clientKey.size(), key_.data(), key_.size());
    r.hasher = id_;
    r.client.assign(clientKey);
    r.hash = out;
    return out;
}

std::string AddressHasher::tag(std::string_view clientKey) const {
    constexpr std::size_t kTagBytes = 8;
    AddressHash h = hash(clientKey);
    char hex[kTagBytes * 2 + 1];
    sodium_bin2hex(hex, sizeof hex, h.data(), kTagBytes);
    return std::string(hex, kTagBytes * 2);
}

std::optional<std::array<std::uint8_t, kAddressKeyBytes>> loadOrCreateAddressKey(const std::string& path,
                                                                                   std::string& error) {
    std::array<std::uint8_t, kAddressKeyBytes> key{};
    // Room for 64 digits and two more characters: a newline and the closing zero when writing, or
    // a CRLF line end when reading.
    char hex[kAddressKeyBytes * 2 + 2];
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT) {
        randombytes_buf(key.data(), key.size());
        sodium_bin2hex(hex, sizeof hex, key.data(), key.size());
        std::size_t len = std::strlen(hex);
        hex[len] = '\n';
        // O_EXCL makes the creation fail if the file has appeared since, so a key made by another
        // process is not overwritten.
        int out = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        bool written = out >= 0 && ::write(out, hex, len + 1) == static_cast<ssize_t>(len + 1) && ::fsync(out) == 0;
        if (out >= 0) ::close(out);
        sodium_memzero(hex, sizeof hex);
        if (written) return key;
        // Removes a partly written file, but only one this call created; left there, it would be
        // refused as malformed at the next start.
        if (out >= 0) ::unlink(path.c_str());
        // Another process may have made it at the same moment: read what is there.
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    }
    if (fd < 0) {
        error = "cannot read or create the address key " + path + ": " + std::strerror(errno);
        return std::nullopt;
    }
    ssize_t n = ::read(fd, hex, sizeof hex);
    ::close(fd);
    std::size_t len = n > 0 ? static_cast<std::size_t>(n) : 0;
    while (len > 0 && (hex[len - 1] == '\n' || hex[len - 1] == '\r')) --len;
    std::size_t got = 0;
    // The length is checked after trimming line ends, and got confirms that the digits filled the
    // whole key.
    bool ok = len == kAddressKeyBytes * 2 &&
              sodium_hex2bin(key.data(), key.size(), hex, len, nullptr, &got, nullptr) == 0 && got == key.size();
    sodium_memzero(hex, sizeof hex);
    if (!ok) {
        error = "the address key " + path + " is not 64 hex digits";
        return std::nullopt;
    }
    return key;
}

std::string neighbourhoodKey(std::string_view addressOrClientKey) {
    // Cuts off a client key's "/64" first; plain addresses have no slash and pass whole.
    // "2001:db8:1:2::/64" thus becomes "2001:db8:1::/48".
    auto parsed = parseIpAddress(addressOrClientKey.substr(0, addressOrClientKey.find('/')));
    if (!parsed) return {};
    int bits = parsed->v6 ? kIpv6NeighbourhoodBits : kIpv4NeighbourhoodBits;
    return toText(masked(*parsed, bits)) + "/" + std::to_string(bits);
}

std::string rateLimitKey(std::string_view address) {
    auto parsed = parseIpAddress(address);
    return parsed ? clientKey(*parsed) : std::string(address);
}

}  // namespace gv
