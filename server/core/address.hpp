// Client addresses: strict parsing, the network a client counts as, trusted networks, keyed hashes.
// Handles no events; pure functions plus a small keyed hasher over libsodium's BLAKE2b.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace gv {

/// Prefix length of an IPv6 network that counts as one client: one subscriber's link.
inline constexpr int kIpv6ClientPrefixBits = 64;

/// An IP address. IPv4 (also when written IPv4-mapped, ::ffff:a.b.c.d) is kept as v4.
struct IpAddress {
    bool v6 = false;
    std::array<std::uint8_t, 16> bytes{};  ///< v4: the first four bytes

    bool operator==(const IpAddress&) const = default;
};

/// Parses a textual IPv4 or IPv6 address exactly (no ports, brackets, zones or blanks).
std::optional<IpAddress> parseIpAddress(std::string_view text);

/// The canonical text of an address.
std::string toText(const IpAddress& address);

/// The client an address stands for: an IPv4 address itself, an IPv6 address its /64
/// ("2001:db8:1:2::/64"), since one subscriber holds a whole /64.
std::string clientKey(const IpAddress& address);

/// The bucket an address draws from: an IPv4 address (also written IPv4-mapped) stands for
/// itself; an IPv6 address stands for its /64, since one subscriber holds a whole /64 and could
/// otherwise take a fresh bucket for every request. Text that is no address is used as it is.
std::string rateLimitKey(std::string_view address);

/// Prefix lengths of the neighbourhood a client belongs to: the block one provider hands out
/// together, so that addresses cycled inside it can be held to what the block as a whole earns.
inline constexpr int kIpv4NeighbourhoodBits = 24;
inline constexpr int kIpv6NeighbourhoodBits = 48;

/// The neighbourhood of an address or of a client key ("198.51.100.0/24", "2001:db8:1::/48");
/// empty for text that is no address.
std::string neighbourhoodKey(std::string_view addressOrClientKey);

/// A network: an address and a prefix length.
struct IpNetwork {
    IpAddress base;
    int prefixBits = 0;
    bool contains(const IpAddress& address) const;
};

/// Parses "ADDRESS" (a single host) or "ADDRESS/BITS".
std::optional<IpNetwork> parseIpNetwork(std::string_view text);

/// Parses a comma-separated list of networks; nullopt when any item is not one.
std::optional<std::vector<IpNetwork>> parseIpNetworkList(std::string_view text);

/// Bytes of a keyed address hash.
inline constexpr std::size_t kAddressHashBytes = 32;
using AddressHash = std::array<std::uint8_t, kAddressHashBytes>;
/// Bytes of the key.
inline constexpr std::size_t kAddressKeyBytes = 32;

/// Keyed BLAKE2b of a client key, so that stored bindings reveal no address to anyone
/// without the key (an IPv4 address alone would be guessed in minutes from a plain hash).
class AddressHasher {
public:
    explicit AddressHasher(const std::array<std::uint8_t, kAddressKeyBytes>& key);
    AddressHash hash(std::string_view clientKey) const;
    /// What the request log shows for a client: the first 8 bytes of its hash in hex, the same
    /// for every address of the client and telling nothing of it to anyone without the key.
    std::string tag(std::string_view clientKey) const;

private:
    std::array<std::uint8_t, kAddressKeyBytes> key_;
    std::uint64_t id_;  ///< tells this key's remembered hashes from another's
};

/// Reads the key file (64 hex digits); when it does not exist, creates it (owner only) with a
/// new random key. nullopt with `error` filled when it cannot be read, made or is malformed.
std::optional<std::array<std::uint8_t, kAddressKeyBytes>> loadOrCreateAddressKey(const std::string& path,
                                                                                   std::string& error);

}  // namespace gv
