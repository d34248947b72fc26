// The request log: one line per request on stderr, never carrying a secret.
// Handles no events; formats and writes lines atomically with respect to each other.
#pragma once

#include <string_view>

namespace gv {

/// Writes "TIME ADDRESS METHOD STATUS MILLISECONDSms" to stderr. TIME is UTC (ISO 8601,
/// milliseconds); METHOD is a fixed label chosen by the caller, never request text.
void logRequest(std::string_view address, std::string_view method, int status, double milliseconds);

/// Writes a free-text line (start-up, shutdown, errors) with the same time stamp.
void logLine(std::string_view text);

}  // namespace gv
