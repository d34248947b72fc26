// online/zul_response.hpp: reading the service's replies: the runtime's
// handling of every member, the leaderboard rows, and the error texts.
#pragma once
#include "engine/platform.hpp"
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace gv {

/// The members of a reply body as texts (strings as they are, numbers as
/// decimal text; other values are left out), or nullopt when the body is not a
/// JSON object. A body that does not begin with "{" after white space writes
/// "Cannot parse map at position N" (N counted from 1).
std::optional<std::map<std::string, std::string>> zulParseReply(const std::string& body);

/// The runtime's handling of one reply; does nothing outside the reply window
/// or while the network is reported down.
void zulHTTP_result(const HttpReply& reply);

class obj_zulRuntime;
/// What the runtime does with every reply: it ends the score report or the dialog's request it
/// answers, then handles it by zulHTTP_result's rules, except that the answer of a dialog's
/// request is handled whenever it comes, and that only the registration's answer adopts a
/// registration. A dialog's request that gets no usable answer says so in a message box.
void zulHandleReply(const HttpReply& reply, obj_zulRuntime& rt);

/// A score as the service sends it: a whole number from 0 to kMaxScore in decimal digits;
/// anything else is no score.
std::optional<double> zulScoreOf(const std::string& text);
/// The highest score there is: the eight digits of the game's counters.
inline constexpr double kMaxScore = 99'999'999;

/// Reads leaderboard rows out of a reply into the caller's two lists (row i
/// from "nickname<i>" and "score<i>"); rows at "size" and beyond keep their
/// texts. Does nothing while the network is reported down.
void zulHTTP_leaderboard(const HttpReply& reply, std::vector<std::string>& username,
                         std::vector<std::string>& scores);

/// The message text of a service error code; a clear text for codes outside the table.
std::string zulErrorEncode(const std::string& code);

/// Whether the "login" member's text means logged in ("true" or "1").
bool zulLoginMeansIn(const std::string& text);

}  // namespace gv
