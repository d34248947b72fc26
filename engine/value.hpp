// engine/value.hpp: the two kinds of value the game stores: a number or a text.
#pragma once
#include <string>
#include <variant>

namespace gv {

/// A number (double) or a text. Used where a field may hold either, as a rank
/// a service sent as text, and in protected files.
using Value = std::variant<double, std::string>;

inline bool isText(const Value& v) { return std::holds_alternative<std::string>(v); }
inline double asNumber(const Value& v) { return isText(v) ? 0.0 : std::get<double>(v); }
inline const std::string& asText(const Value& v) {
    static const std::string empty;
    return isText(v) ? std::get<std::string>(v) : empty;
}

}  // namespace gv
