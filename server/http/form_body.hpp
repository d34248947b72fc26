// A strict reader of application/x-www-form-urlencoded request bodies.
// Handles no events; turns one body into its key/value pairs or refuses it whole.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace gv {

/// The decoded pairs of one form body. Keys are unique; lookups are exact (case-sensitive).
class FormBody {
public:
    /// Decodes a body. Refuses (nullopt) a bad percent escape, a decoded NUL byte or a key
    /// that appears twice, since any of them makes the request ambiguous. Empty segments
    /// ("a=1&&b=2", a trailing "&") are skipped; a segment without "=" is a key with an
    /// empty value. "+" decodes to a space. Values are decoded exactly once.
    static std::optional<FormBody> parse(std::string_view body);

    /// The value of `key`, or nullopt when the key is absent.
    std::optional<std::string_view> get(std::string_view key) const;

    /// Number of pairs.
    std::size_t size() const { return pairs_.size(); }

private:
    std::vector<std::pair<std::string, std::string>> pairs_;
};

/// Percent-decodes one form component; nullopt on a malformed escape or a NUL byte.
std::optional<std::string> decodeFormComponent(std::string_view text);

}  // namespace gv
