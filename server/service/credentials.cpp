// Passwords and tokens: generated from libsodium's CSPRNG, stored only as hashes.
// Handles no events; argon2id (crypto_pwhash_str) and SHA-256 (crypto_hash_sha256).
#include "service/credentials.hpp"

#include <sodium.h>

#include <algorithm>

namespace gv {
namespace {

// No 0/O, 1/l/I: the player may have to type it on a phone.
constexpr std::string_view kPasswordAlphabet = "abcdefghijkmnopqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";
// Must equal the 64 in the type of slots_, or Slot could not bind to it.
constexpr std::ptrdiff_t kMaxParallelHashes = 64;

// RAII slot in the hashing semaphore.
class Slot {
public:
    // Blocks until a slot is free; the destructor returns it on every way out of the caller.
    explicit Slot(std::counting_semaphore<kMaxParallelHashes>& s) : s_(s) { s_.acquire(); }
    ~Slot() { s_.release(); }

private:
    std::counting_semaphore<kMaxParallelHashes>& s_;
};

}  // namespace

// Clamped because a count of 0 would block the first hash for good, and that one is made right
// here in the constructor.
Credentials::Credentials(std::ptrdiff_t parallelHashes)
    : slots_(std::clamp<std::ptrdiff_t>(parallelHashes, 1, kMaxParallelHashes)) {
    std::string dummy = generatePassword();
    dummyHash_ = hashPassword(dummy).value_or(std::string());
}

std::string Credentials::generatePassword() const {
    std::string out(kPasswordLength, ' ');
    // randombytes_uniform has no modulo bias, so each letter is equally likely.
    for (char& c : out) c = kPasswordAlphabet[randombytes_uniform(static_cast<std::uint32_t>(kPasswordAlphabet.size()))];
    return out;
}

std::optional<std::string> Credentials::hashPassword(std::string_view password) {
    Slot slot(slots_);
    // Tested after the wait for a slot, so that callers already queued when refuseNewHashes() is
    // called leave without computing.
    if (refusing()) return std::nullopt;
    // The string holds the salt and the limits beside the hash, so verification needs nothing else
    // stored.
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(out, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0) {
        return std::nullopt;
    }
    return std::string(out);
}

bool Credentials::verifyPassword(const std::string* storedHash, std::string_view password) {
    // Decided by length alone, before the stored hash is looked at, so this quick answer is the
    // same for known and unknown users.
    if (password.size() > kPasswordMax) return false;
    const std::string& hash = storedHash ? *storedHash : dummyHash_;
    if (hash.empty()) return false;
    Slot slot(slots_);
    if (refusing()) return false;
    bool match = crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
    // A match with the dummy hash is still a refusal, as there is no account behind it.
    return match && storedHash != nullptr;
}

std::string Credentials::generateToken() {
    unsigned char bytes[kTokenBytes];
    randombytes_buf(bytes, sizeof bytes);
    // sodium_bin2hex also writes a terminator, hence the extra byte; the returned string leaves it
    // out.
    char hex[kTokenBytes * 2 + 1];
    sodium_bin2hex(hex, sizeof hex, bytes, sizeof bytes);
    sodium_memzero(bytes, sizeof bytes);
    return std::string(hex, kTokenBytes * 2);
}

// Upper-case digits are refused: hashToken works on the text, so the same bytes spelled otherwise
// would give another hash.
bool Credentials::looksLikeToken(std::string_view text) {
    if (text.size() != kTokenBytes * 2) return false;
    return std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// A fast hash without salt is enough for 32 random bytes, which cannot be guessed, and gives the
// same result each time, so a token can be looked up by its hash.
TokenHash Credentials::hashToken(std::string_view token) {
    TokenHash hash{};
    crypto_hash_sha256(hash.data(), reinterpret_cast<const unsigned char*>(token.data()), token.size());
    return hash;
}

}  // namespace gv
