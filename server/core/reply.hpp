// The service's answer to one request: an HTTP status and a JSON object of string members.
// Handles no events; built by the service and written out by the HTTP front.
#pragma once

#include <map>
#include <memory>
#include <string>

namespace gv {

/// One reply. Every member is a JSON string, as the game client reads them.
struct Reply {
    int status = 200;                            ///< HTTP status code
    std::map<std::string, std::string> members;  ///< member name -> text
    std::shared_ptr<const std::string> rendered;  ///< when set, the body as rendered earlier

    /// The body: one JSON object whose members are all strings.
    std::string toJson() const;
};

/// Error codes the game client knows how to show.
namespace errc {
inline constexpr const char* kUserPassIncorrect = "user_pass_incorrect";
inline constexpr const char* kUniqueUsername = "unique_username";
inline constexpr const char* kUniqueEmail = "unique_email";
inline constexpr const char* kConnectionProblem = "connection_problem";
inline constexpr const char* kInvalidName = "invalid_name";
inline constexpr const char* kInvalidEmail = "invalid_email";
}  // namespace errc

/// A reply carrying only "error" = code, with the given status.
Reply errorReply(int status, const char* code);

/// The reply to a request the server cannot use: 400 and "connection_problem".
Reply badRequest();

/// The reply when storage failed and nothing was acknowledged: 503 and "connection_problem".
Reply storageUnavailable();

}  // namespace gv
