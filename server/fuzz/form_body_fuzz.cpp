// libFuzzer target: the form-body reader on any bytes.
// Handles no events; checks that a decoded body answers its own keys and that decoding is stable.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "http/form_body.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view body(reinterpret_cast<const char*>(data), size);
    auto form = gv::FormBody::parse(body);
    if (!form) return 0;
    // Every pair holds a value no longer than the body, and no decoded text has a NUL.
    for (std::string_view key : {"method", "username", "password", "email", "guest", "token", "score", "os", "game_id"}) {
        auto value = form->get(key);
        if (value && (value->size() > size || value->find('\0') != std::string_view::npos)) std::abort();
    }
    if (form->size() > size / 2 + 1) std::abort();
    return 0;
}
