// Rules for the texts the service accepts: names, e-mail addresses, scores, platform codes.
// Handles no events; every check is a plain scan without allocation where it can be.
#include "core/validation.hpp"

#include <charconv>
#include <limits>
#include <utility>

namespace gv {
namespace {

// Checks and folds short texts by ASCII rules alone, whatever the locale, so a non-ASCII byte is
// neither letter nor digit and case folding leaves it as it is. isValidEmail checks the part
// before the '@' itself and hands the rest to isValidDomain. The two parsers scan for digits
// before they convert, which keeps out forms the conversion alone would let through. asciiLower,
// nameLook and equalsIgnoreCase fold case through the same helper, so they agree on which letters
// match.
constexpr std::string_view kGuestPrefix = "guest";
constexpr std::size_t kGuestNameLength = 19;
constexpr std::size_t kGuestDateDigits = 6;
constexpr std::size_t kEmailLocalMax = 64;
constexpr std::size_t kDomainLabelMax = 63;
constexpr std::size_t kScoreDigitsMax = 13;

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isAlnum(char c) { return isDigit(c) || isAlpha(c); }
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool inSet(char c, std::string_view set) { return set.find(c) != std::string_view::npos; }

bool isLocalPartChar(char c) {
    return isAlnum(c) || inSet(c, "!#$%&'*+-/=?^_`{|}~.");
}

bool isValidDomain(std::string_view domain) {
    if (domain.empty() || domain.find('.') == std::string_view::npos) return false;
    std::size_t start = 0;
    std::string_view lastLabel;
    // The `<=` gives a trailing dot its own empty label: in "a.com." the last round starts at 6,
    // the size, and fails. Without the dot, start passes the size and the loop ends.
    while (start <= domain.size()) {
        std::size_t end = domain.find('.', start);
        if (end == std::string_view::npos) end = domain.size();
        std::string_view label = domain.substr(start, end - start);
        if (label.empty() || label.size() > kDomainLabelMax) return false;
        if (label.front() == '-' || label.back() == '-') return false;
        for (char c : label) {
            if (!isAlnum(c) && c != '-') return false;
        }
        lastLabel = label;
        start = end + 1;
    }
    if (lastLabel.size() < 2) return false;
    for (char c : lastLabel) {
        if (!isAlpha(c)) return false;
    }
    return true;
}

}  // namespace

bool isGuestName(std::string_view name) {
    // The exact length is what lets the code below index without bounds checks: 5 for the prefix,
    // 6 digits and 4 letter-digit pairs make 19.
    if (name.size() != kGuestNameLength || name.substr(0, kGuestPrefix.size()) != kGuestPrefix) return false;
    std::size_t i = kGuestPrefix.size();
    for (std::size_t d = 0; d < kGuestDateDigits; ++d, ++i) {
        if (!isDigit(name[i])) return false;
    }
    // Each pair draws its letter from its own set, in this order: "guest250131a1g2m3s4" passes,
    // but swapping a1 and g2 fails. The six digits before them are not checked as a date.
    static constexpr std::string_view kLetterSets[4] = {"abcdef", "ghijkl", "mnopqr", "stuvwz"};
    for (std::string_view letters : kLetterSets) {
        if (!inSet(name[i++], letters)) return false;
        if (!isDigit(name[i++])) return false;
    }
    return true;
}

bool isValidAccountName(std::string_view name) {
    if (name.size() < kAccountNameMin || name.size() > kAccountNameMax) return false;
    // Punctuation is barred only at the front: "-ann" fails, "ann-" passes.
    if (!isAlnum(name.front())) return false;
    for (char c : name) {
        if (!isAlnum(c) && c != '_' && c != '.' && c != '-') return false;
    }
    return true;
}

bool isValidEmail(std::string_view email) {
    if (email.size() > kEmailMax) return false;
    std::size_t at = email.find('@');
    if (at == std::string_view::npos || email.find('@', at + 1) != std::string_view::npos) return false;
    std::string_view local = email.substr(0, at);
    std::string_view domain = email.substr(at + 1);
    // The empty case must be refused first, because front() and back() below need a character.
    if (local.empty() || local.size() > kEmailLocalMax) return false;
    if (local.front() == '.' || local.back() == '.' || local.find("..") != std::string_view::npos) return false;
    for (char c : local) {
        if (!isLocalPartChar(c)) return false;
    }
    return isValidDomain(domain);
}

std::optional<std::int64_t> parseScore(std::string_view text) {
    // Leading zeros count towards the 13 digits. That many digits fit in 64 bits, so the
    // conversion cannot overflow.
    if (text.empty() || text.size() > kScoreDigitsMax) return std::nullopt;
    for (char c : text) {
        if (!isDigit(c)) return std::nullopt;
    }
    std::int64_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc{} || end != text.data() + text.size() || value > kMaxScore) return std::nullopt;
    return value;
}

std::optional<int> parsePlatformCode(std::string_view text) {
    // The sign is dropped for the digit scan only; the conversion below reads the whole text, so
    // "-5" gives -5. "-", "--5" and "+5" are refused.
    std::string_view digits = (!text.empty() && text.front() == '-') ? text.substr(1) : text;
    if (digits.empty()) return std::nullopt;
    for (char c : digits) {
        if (!isDigit(c)) return std::nullopt;
    }
    int value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // A number too large for int sets ec, so it is refused rather than clipped.
    if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::string asciiLower(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = lower(c);
    return out;
}

// Two names look alike when their results are equal: "Corn1" folds to "cornl" and then "coml", and
// "com1" also ends as "coml".
std::string nameLook(std::string_view name) {
    std::string folded;
    folded.reserve(name.size());
    for (char c : name) {
        c = lower(c);
        if (c == 'i' || c == '1') c = 'l';
        else if (c == '0') c = 'o';
        folded += c;
    }
    // As SQL's replace(): each pair left to right, matches never overlapping.
    auto replaceAll = [](std::string text, std::string_view from, char to) {
        std::string out;
        out.reserve(text.size());
        for (std::size_t i = 0; i < text.size();) {
            // The scan moves past a match and does not reread what it wrote, so "vvv" becomes
            // "wv".
            if (text.compare(i, from.size(), from) == 0) {
                out += to;
                i += from.size();
            } else {
                out += text[i++];
            }
        }
        return out;
    };
    // The pairs are sought after case folding, so "RN" and "VV" match too. Neither pass produces a
    // letter the other looks for.
    return replaceAll(replaceAll(std::move(folded), "rn", 'm'), "vv", 'w');
}

bool equalsIgnoreCase(std::string_view a, std::string_view b) {
    // Folding never changes a length, so unequal sizes settle it, and the shared index stays
    // within both texts.
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

}  // namespace gv
