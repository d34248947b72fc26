// Client addresses: exact parsing, the client key (IPv6 by /64), networks, the keyed hash, the key file.
// Handles no events; a key file in a temporary directory.
#include <gtest/gtest.h>
#include <sodium.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "core/address.hpp"

namespace gv {
namespace {

// Runs text through the address functions and compares the results with tables of expected
// outcomes. Parsed addresses feed either clientKey or the contains check of a parsed network, so
// both rest on parseIpAddress. The key file test instead works on real files in a temporary
// directory, passing the loaded key to AddressHasher. The tests share no state and can run in any
// order.
TEST(Address, ParsingIsExactAndKeysCountAnIpv6NetworkOnce) {
    struct Case { const char* text; const char* key; };
    // A null key marks text that must be refused. An IPv6 key keeps the first four 16-bit groups,
    // 64 bits, so 2001:db8:1:2:3:4:5:6 gives 2001:db8:1:2::/64.
    const Case cases[] = {
        {"192.0.2.1", "192.0.2.1"},
        {"::ffff:192.0.2.1", "192.0.2.1"},
        {"::FFFF:192.0.2.1", "192.0.2.1"},
        {"2001:db8:1:2:3:4:5:6", "2001:db8:1:2::/64"},
        {"2001:DB8:1:2::", "2001:db8:1:2::/64"},
        {"::1", "::/64"},
        {"1234:", nullptr},
        {"::::", nullptr},
        {"192.0.2", nullptr},
        {"192.0.2.256", nullptr},
        {"0x7f.0.0.1", nullptr},
        {" 192.0.2.1", nullptr},
        {"192.0.2.1 ", nullptr},
        {"[::1]", nullptr},
        {"fe80::1%lo", nullptr},
        {"", nullptr},
        {"deadbeefdeadbeefdeadbeefdeadbeefdeadbeefdeadbeefdeadbeefdeadbeefdeadbeef", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto a = parseIpAddress(c.text);
        if (!c.key) {
            EXPECT_FALSE(a);
            continue;
        }
        ASSERT_TRUE(a);
        EXPECT_EQ(clientKey(*a), c.key);
    }
}

TEST(Address, NetworksContainTheirAddressesOnly) {
    struct Case { const char* network; const char* address; bool inside; };
    const Case cases[] = {
        {"127.0.0.1", "127.0.0.1", true},     {"127.0.0.1", "127.0.0.2", false},
        {"10.0.0.0/8", "10.200.3.4", true},   {"10.0.0.0/8", "11.0.0.1", false},
        {"0.0.0.0/0", "203.0.113.9", true},   {"0.0.0.0/0", "::1", false},
        {"fd00::/8", "fd12:3456::1", true},   {"fd00::/8", "fe00::1", false},
        {"::1", "::1", true},                 {"::1", "127.0.0.1", false},
        {"::ffff:10.0.0.0/104", "10.1.2.3", true},
        {"192.168.1.0/23", "192.168.0.255", true}, {"192.168.1.0/23", "192.168.2.0", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.network) + " " + c.address);
        auto net = parseIpNetwork(c.network);
        ASSERT_TRUE(net);
        // The address is dereferenced unchecked, so each one in the table must parse.
        EXPECT_EQ(net->contains(*parseIpAddress(c.address)), c.inside);
    }
    // A mapped prefix of 95 would cut into the 96 bits that mark an address as IPv4.
    for (const char* bad : {"10.0.0.0/33", "::/129", "10.0.0.0/", "10.0.0.0/8/8", "10.0.0.0/-1", "::ffff:1.2.3.4/95", "x/8"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(parseIpNetwork(bad));
    }
    EXPECT_EQ(parseIpNetworkList("127.0.0.1,::1")->size(), 2u);
    EXPECT_FALSE(parseIpNetworkList("127.0.0.1,"));
    EXPECT_FALSE(parseIpNetworkList(""));
}

TEST(Address, TheHashIsKeyedAndTheKeyFileIsMadeOnceForTheOwner) {
    // sodium_init returns 1 when already initialised, so only a negative value is a failure.
    ASSERT_GE(sodium_init(), 0);
    // mkdtemp overwrites the X's in place, which needs a writable array.
    char pattern[] = "/tmp/gv-address-test-XXXXXX";
    std::string dir = mkdtemp(pattern);
    std::string path = dir + "/address.key";
    std::string error;
    auto first = loadOrCreateAddressKey(path, error);
    ASSERT_TRUE(first) << error;
    struct stat st{};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    // The mask drops the file type bits that st_mode also carries.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    auto again = loadOrCreateAddressKey(path, error);
    ASSERT_TRUE(again) << error;
    EXPECT_EQ(*first, *again) << "the same key after a restart";

    AddressHasher one(*first);
    std::array<std::uint8_t, kAddressKeyBytes> otherKey = *first;
    // One flipped bit is enough to make a different key.
    otherKey[0] ^= 1;
    AddressHasher other(otherKey);
    EXPECT_EQ(one.hash("192.0.2.1"), one.hash("192.0.2.1"));
    EXPECT_NE(one.hash("192.0.2.1"), one.hash("192.0.2.2"));
    EXPECT_NE(one.hash("192.0.2.1"), other.hash("192.0.2.1")) << "another key, another hash";

    // The temporary stream closes at the end of the statement, so the text is on file before the
    // load reads it.
    std::ofstream(dir + "/bad.key") << "not hex\n";
    EXPECT_FALSE(loadOrCreateAddressKey(dir + "/bad.key", error));
    EXPECT_NE(error.find("64 hex digits"), std::string::npos);
    EXPECT_FALSE(loadOrCreateAddressKey(dir + "/missing-dir/address.key", error));
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace gv
