// online/zul_requests.hpp: the six service requests, their form bodies, the
// service endpoint, and the reply window they set.
#pragma once
#include <initializer_list>
#include <string>
#include <utility>

namespace gv {

/// The endpoint every request is posted to: the settings' (its path ends in "zul.php").
const std::string& zulEndpoint();

/// Form encoding of one value: letters, digits and "*-._" stay, a space
/// becomes "+", every other byte "%XX".
std::string zulFormEncode(const std::string& value);
/// key=value pairs joined by "&", values form-encoded, in the given order.
std::string zulFormBody(std::initializer_list<std::pair<const char*, std::string>> pairs);

/// Whether the platform reports the network connected.
bool zulOnline();

/// Start-up login: a guest is logged in at once ("Loggato come guest"); an
/// account posts its stored user name and password. Does not touch the reply window.
void zulLogin_get();
/// Dialog login: stores u and p in the globals `u` and `p` first, then posts
/// them with "guest" = the current user name. The caller sets the reply window.
void zulDoLogin_get(const std::string& u, const std::string& p);
/// Registration of `registerusername` / `registeremail`. The caller sets the reply window.
void zulRegister_get();
/// Score and rank of the current user name; reply window 3 seconds.
void zulScore_get();
/// The same for another name (the account a dialog login is taking on).
void zulScore_get(const std::string& username);
/// Reports a score (sent as a whole number) with the token and platform code; window 1 second.
void zulSendScore(double score);
/// The top ten; window 3 seconds.
void zulLeaderboard_get();

/// The body that hands the service the replay of a best: the name and token as a score report
/// gives them (a guest's with its key), the best it claims, and `replay64`, the replay file
/// compressed (zlib) and in base64. Only the body: the program posts it beside the game's
/// requests, so that it opens no reply window and its answer reaches no reply handling.
std::string zulSendReplayBody(double score, const std::string& replay64);

}  // namespace gv
