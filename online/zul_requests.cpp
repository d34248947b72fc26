// online/zul_requests.cpp: the six request operations and their form bodies.
#include "online/zul_requests.hpp"
#include "engine/world.hpp"
#include "frame/globals.hpp"
#include "frame/settings.hpp"
#include "online/zul_identity.hpp"
#include "online/zul_runtime.hpp"
#include <cmath>

namespace gv {

namespace {
/// Reply windows of the requests that set one, seconds.
constexpr double kScoreWindow = 3, kSendScoreWindow = 1, kLeaderboardWindow = 3;
/// A registration's own bound, seconds: its password comes only in its reply, so it may take
/// far longer than a lookup before it counts as lost.
constexpr int kRegistrationTimeout = 30;
/// How long a dialog login waits for its reply: the HTTP client's bound, and a second more.
constexpr double kLoginWait = 9;
/// The game's number at the service.
constexpr const char* kGameId = "1";

long post(const std::string& body, int timeoutSeconds = 0) {
    return world().http().post(zulEndpoint(), body, timeoutSeconds);
}

/// The guest key as one more pair, where there is one to send.
std::string withGuestKey(std::string body) {
    const std::string& key = global().guestkey;
    if (!key.empty()) body += "&guestkey=" + zulFormEncode(key);
    return body;
}

/// A score as a whole number in decimal text.
std::string wholeText(double v) {
    if (!std::isfinite(v)) return "0";
    return std::to_string(std::llround(v));
}
}  // namespace

const std::string& zulEndpoint() { return settings().endpoint; }

std::string zulFormEncode(const std::string& value) {
    static const char* kHex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : value) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '*' || c == '-' ||
            c == '.' || c == '_') {
            out += static_cast<char>(c);
        } else if (c == ' ') {
            out += '+';
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

std::string zulFormBody(std::initializer_list<std::pair<const char*, std::string>> pairs) {
    std::string body;
    for (const auto& [key, value] : pairs) {
        if (!body.empty()) body += '&';
        body += zulFormEncode(key);
        body += '=';
        body += zulFormEncode(value);
    }
    return body;
}

bool zulOnline() { return world().system().networkConnected(); }

void zulLogin_get() {
    if (!zulOnline()) return;
    Globals& g = global();
    if (zulIsGuest()) {
        g.login = 1.0;
        world().log("Loggato come guest");
        return;
    }
    post(zulFormBody({{"method", "login"}, {"username", g.username}, {"password", g.password}}));
}

void zulDoLogin_get(const std::string& u, const std::string& p) {
    Globals& g = global();
    g.u = u;
    g.p = p;
    if (!zulOnline()) return;
    const long id = post(zulFormBody({{"method", "login"}, {"username", u}, {"password", p}, {"guest", g.username}}));
    zulAwait(&obj_zulRuntime::dialogLogin, id, kLoginWait);
}

void zulRegister_get() {
    if (!zulOnline()) return;
    const Globals& g = global();
    const long id = post(withGuestKey(zulFormBody({{"method", "register"},
                                                   {"username", g.registerusername},
                                                   {"email", g.registeremail},
                                                   {"guest", g.username}})),
                         kRegistrationTimeout);
    zulAwait(&obj_zulRuntime::registration, id, kRegistrationTimeout + 1);
}

void zulScore_get() { zulScore_get(global().username); }

void zulScore_get(const std::string& username) {
    if (!zulOnline()) return;
    zulSetReplyWindow(kScoreWindow);
    post(zulFormBody({{"method", "getscore"}, {"game_id", kGameId}, {"username", username}}));
}

void zulSendScore(double score) {
    if (!zulOnline()) return;
    const Globals& g = global();
    zulSetReplyWindow(kSendScoreWindow);
    const std::string body = zulFormBody({{"method", "sendscore"},
                                          {"game_id", kGameId},
                                          {"username", g.username},
                                          {"token", g.token},
                                          {"score", wholeText(score)},
                                          {"os", std::to_string(world().system().platformCode())}});
    // Only a guest's report is bound by its key; an account's token is its proof.
    const long id = post(zulIsGuest() ? withGuestKey(body) : body);
    if (obj_zulRuntime* rt = zulRuntime()) rt->reportsOut[id] = {g.username, std::round(score)};
}

std::string zulSendReplayBody(double score, const std::string& replay64) {
    const Globals& g = global();
    const std::string body = zulFormBody({{"method", "sendreplay"},
                                          {"game_id", kGameId},
                                          {"username", g.username},
                                          {"token", g.token},
                                          {"score", wholeText(score)},
                                          {"replay", replay64}});
    return zulIsGuest() ? withGuestKey(body) : body;
}

void zulLeaderboard_get() {
    if (!zulOnline()) return;
    zulSetReplyWindow(kLeaderboardWindow);
    post(zulFormBody({{"method", "getleaderboard"}, {"game_id", kGameId}}));
}

}  // namespace gv
