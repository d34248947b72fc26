// The service's answer to one request: an HTTP status and a JSON object of string members.
// Handles no events; serialises replies and builds the common error replies.
#include "core/reply.hpp"

#include <nlohmann/json.hpp>

namespace gv {

namespace {
// True for text that a JSON string holds as it is: printable ASCII without quote or backslash.
bool plain(const std::string& text) {
    for (char c : text) {
        if (c < 0x20 || c > 0x7e || c == '"' || c == '\\') return false;
    }
    return true;
}
}  // namespace

std::string Reply::toJson() const {
    if (rendered) return *rendered;
    // Most replies are numbers and fixed words: written directly, in the same member order.
    bool allPlain = true;
    std::size_t size = 2;
    for (const auto& [name, text] : members) {
        allPlain = allPlain && plain(name) && plain(text);
        size += name.size() + text.size() + 6;
    }
    if (allPlain) {
        std::string out;
        out.reserve(size);
        out += '{';
        for (const auto& [name, text] : members) {
            if (out.size() > 1) out += ',';
            out += '"';
            out += name;
            out += "\":\"";
            out += text;
            out += '"';
        }
        out += '}';
        return out;
    }
    nlohmann::json body = nlohmann::json::object();
    for (const auto& [name, text] : members) body[name] = text;
    // Replacement keeps the output valid JSON even if a stored name held bad UTF-8.
    return body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

Reply errorReply(int status, const char* code) {
    Reply reply;
    reply.status = status;
    reply.members["error"] = code;
    return reply;
}

Reply badRequest() { return errorReply(400, errc::kConnectionProblem); }

Reply storageUnavailable() { return errorReply(503, errc::kConnectionProblem); }

}  // namespace gv
