// A strict reader of application/x-www-form-urlencoded request bodies.
// Handles no events; splits on "&" and "=", percent-decodes, refuses ambiguity.
#include "http/form_body.hpp"

namespace gv {
namespace {

// Cuts a body into raw segments first and decodes key and value afterwards, so an escaped %26 or
// %3D becomes data and cannot act as a separator. One failed decode discards the whole form. A
// character that is no hex digit gives -1 here, which decodeFormComponent turns into nullopt.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::optional<std::string> decodeFormComponent(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '+') {
            out.push_back(' ');
        } else if (c == '%') {
            // Both digits must lie inside the text: "%4" has size 2, and 0 + 2 >= 2 refuses it
            // before text[2] is read. "%41" passes and gives 4 * 16 + 1 = 65, an "A".
            if (i + 2 >= text.size()) return std::nullopt;
            int hi = hexValue(text[i + 1]);
            int lo = hexValue(text[i + 2]);
            if (hi < 0 || lo < 0) return std::nullopt;
            char decoded = static_cast<char>(hi * 16 + lo);
            if (decoded == '\0') return std::nullopt;
            out.push_back(decoded);
            i += 2;
        } else if (c == '\0') {
            return std::nullopt;
        } else {
            out.push_back(c);
        }
    }
    return out;
}

std::optional<FormBody> FormBody::parse(std::string_view body) {
    FormBody form;
    std::size_t start = 0;
    while (start <= body.size()) {
        std::size_t end = body.find('&', start);
        if (end == std::string_view::npos) end = body.size();
        std::string_view segment = body.substr(start, end - start);
        start = end + 1;
        if (segment.empty()) continue;
        std::size_t eq = segment.find('=');
        std::string_view rawKey = segment.substr(0, eq);
        // Without "=" eq is npos and eq + 1 would wrap to 0, making the key its own value.
        std::string_view rawValue = eq == std::string_view::npos ? std::string_view{} : segment.substr(eq + 1);
        auto key = decodeFormComponent(rawKey);
        auto value = decodeFormComponent(rawValue);
        if (!key || !value) return std::nullopt;
        // Keys are compared after decoding, so "a=1&%61=2" is refused as a repeat.
        if (form.get(*key)) return std::nullopt;
        form.pairs_.emplace_back(std::move(*key), std::move(*value));
    }
    return form;
}

std::optional<std::string_view> FormBody::get(std::string_view key) const {
    for (const auto& [k, v] : pairs_) {
        if (k == key) return std::string_view(v);
    }
    return std::nullopt;
}

}  // namespace gv
