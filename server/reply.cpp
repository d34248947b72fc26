// The service's answer to one request: an HTTP status and a JSON object of string members.
// Handles no events; serialises replies and builds the common error replies.
#include "reply.hpp"

#include <nlohmann/json.hpp>

namespace gv {

std::string Reply::toJson() const {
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
