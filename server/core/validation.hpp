// Rules for the texts the service accepts: names, e-mail addresses, scores, platform codes.
// Handles no events; pure functions used by the request handlers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace gv {

/// Highest score the service stores.
inline constexpr std::int64_t kMaxScore = 1'000'000'000'000;
/// Length bounds of an account name, in bytes.
inline constexpr std::size_t kAccountNameMin = 3;
inline constexpr std::size_t kAccountNameMax = 24;
/// Longest e-mail address accepted, in bytes.
inline constexpr std::size_t kEmailMax = 254;

/// True for a name of the guest form the game generates: "guest", six digits, then
/// letter-digit pairs with the letters from a-f, g-l, m-r and s-w or z, 19 characters.
/// Case-sensitive: the game only makes lower-case guest names.
bool isGuestName(std::string_view name);

/// True for an account name: 3 to 24 characters of A-Z a-z 0-9 _ . -, starting with a
/// letter or digit.
bool isValidAccountName(std::string_view name);

/// True for a plausible e-mail address: one "@", a local part of printable ASCII without
/// spaces or specials, a dotted domain of letters, digits and inner hyphens.
bool isValidEmail(std::string_view email);

/// A score: decimal digits only, 0 to kMaxScore; nullopt otherwise.
std::optional<std::int64_t> parseScore(std::string_view text);

/// A platform code: an optional "-" and decimal digits that fit a 32-bit int; nullopt otherwise.
std::optional<int> parsePlatformCode(std::string_view text);

/// ASCII lower-case copy, the folding the service applies to names and e-mail addresses.
std::string asciiLower(std::string_view text);

/// A name's look: what is left of it once case and the ASCII characters that look alike in
/// most faces are folded (i, l and 1 to l; 0 to o; rn to m; vv to w, left to right). Two names
/// with one look would read as one on the board. The stores' migrations compute the same fold
/// in SQL for the names stored before looks were kept: keep the three in step.
std::string nameLook(std::string_view name);

/// ASCII case-insensitive equality.
bool equalsIgnoreCase(std::string_view a, std::string_view b);

}  // namespace gv
