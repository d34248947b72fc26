// online/zul_response.cpp: the members of a reply, handled in their fixed
// order; the leaderboard rows; the error table.
#include "online/zul_response.hpp"
#include "engine/world.hpp"
#include "frame/globals.hpp"
#include "online/zul_identity.hpp"
#include "online/zul_requests.hpp"
#include "online/zul_runtime.hpp"
#include <cmath>
#include <cstdlib>
#include <nlohmann/json.hpp>

namespace gv {

namespace {
using Members = std::map<std::string, std::string>;

const std::string* member(const Members& m, const char* name) {
    auto it = m.find(name);
    return it == m.end() ? nullptr : &it->second;
}

/// A decimal text as a number, or nothing when it is not one whole.
std::optional<double> numberOf(const std::string& text) {
    if (text.empty()) return std::nullopt;
    char* end = nullptr;
    const double d = std::strtod(text.c_str(), &end);
    if (*end != '\0' || !std::isfinite(d)) return std::nullopt;
    return d;
}

/// A number member written as decimal text, whole numbers without a fraction.
std::string numberText(const nlohmann::json& v) {
    if (v.is_number_integer()) return v.dump();
    const double d = v.get<double>();
    if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 1e15) return std::to_string(static_cast<long long>(d));
    return v.dump();
}

/// The longest text the service may give as a password or a token: it makes 16-letter passwords
/// and 64-digit tokens, and takes passwords up to 128 characters; what a reply says beyond that
/// is no account's, and stored whole it would go on disk with the account.
constexpr std::size_t kMaxCredential = 128;
/// The most digits a rank may have: no leaderboard reaches ten thousand million players.
constexpr std::size_t kMaxRankDigits = 10;

/// A password or token as the service writes them: 1 to kMaxCredential visible ASCII characters
/// (no blank, no control character; the guest marker is one).
bool credentialText(const std::string& t) {
    if (t.empty() || t.size() > kMaxCredential) return false;
    for (unsigned char c : t)
        if (c <= ' ' || c >= 0x7F) return false;
    return true;
}

/// A rank: 1 to kMaxRankDigits decimal digits.
bool rankText(const std::string& t) {
    if (t.empty() || t.size() > kMaxRankDigits) return false;
    for (unsigned char c : t)
        if (c < '0' || c > '9') return false;
    return true;
}

/// Whether each text of the reply that the game keeps is one the service can send. A reply
/// with one that is not is not the service's: none of it is taken.
bool usable(const Members& m) {
    for (const char* name : {"password", "token"})
        if (const auto it = m.find(name); it != m.end() && !credentialText(it->second)) return false;
    if (const auto it = m.find("position"); it != m.end() && !rankText(it->second)) return false;
    return true;
}

std::optional<Members> parsed(const HttpReply& reply) {
    if (reply.status < 0 || reply.body.empty()) return std::nullopt;
    return zulParseReply(reply.body);
}

/// The one message that shows the password the service made at registration:
/// the player needs it to log in again after a logout, and it is shown nowhere else.
void showNewPassword(const std::string& username, const std::string& password) {
    world().dialogs().message("Welcome " + username + "!#Your password is " + password +
                              "#Write it down: it is shown only this once");
}

void syncScore(const std::string& text) {
    Globals& g = global();
    world().log("sync score");
    auto s = numberOf(text);
    if (!s) return;
    if (g.bestscore <= *s) {
        g.bestscore = *s;
    } else {
        zulSendScore(g.bestscore);
        zulLeaderboard_get();
    }
}

void adoptRegistration(const Members& m) {
    Globals& g = global();
    g.username = g.registerusername;
    g.status = "register";
    g.login = 1.0;
    zulRegisterData();
    world().log("Registered User");
    if (const std::string* pw = member(m, "password")) showNewPassword(g.username, *pw);
}

void handleMembers(const Members& m, obj_zulRuntime& rt) {
    Globals& g = global();
    if (const std::string* v = member(m, "login")) {
        g.login = zulLoginMeansIn(*v) ? 1.0 : 0.0;
        world().log("login = " + *v);
        rt.replyKind = "login";
    }
    if (const std::string* v = member(m, "password")) g.password = *v;
    if (const std::string* v = member(m, "token")) {
        g.token = *v;
        zulScore_get();
    }
    if (const std::string* v = member(m, "error")) {
        world().dialogs().message(zulErrorEncode(*v));
        rt.replyKind = "error";
    }
    if (const std::string* v = member(m, "position")) g.position = *v;
    if (const std::string* v = member(m, "score")) syncScore(*v);
    if (const std::string* v = member(m, "register"); v && *v == "true") adoptRegistration(m);
}
}  // namespace

std::optional<Members> zulParseReply(const std::string& body) {
    const size_t start = body.find_first_not_of(" \t\r\n\f\v");
    if (start == std::string::npos || body[start] != '{') {
        const size_t at = (start == std::string::npos ? body.size() : start) + 1;
        world().log("Cannot parse map at position " + std::to_string(at));
        return std::nullopt;
    }
    auto j = nlohmann::json::parse(body, nullptr, false);
    if (j.is_discarded() || !j.is_object()) return std::nullopt;
    Members m;
    for (auto& [k, v] : j.items()) {
        if (v.is_string()) m[k] = v.get<std::string>();
        else if (v.is_number()) m[k] = numberText(v);
    }
    return m;
}

bool zulLoginMeansIn(const std::string& text) { return text == "true" || text == "1"; }

void zulHTTP_result(const HttpReply& reply) {
    obj_zulRuntime* rt = zulRuntime();
    if (!rt || rt->timeout != 0 || !zulOnline()) return;
    rt->replyKind = "";
    if (auto m = parsed(reply)) {
        if (usable(*m)) handleMembers(*m, *rt);
        else world().log("unusable reply: a password, token or rank that the service cannot send; dropped");
    }
    Globals& g = global();
    if (g.status == "login") {
        if (rt->replyKind == "login") {
            g.username = g.u;
            g.password = g.p;
        }
        zulRegisterData();
    }
}

void zulHTTP_leaderboard(const HttpReply& reply, std::vector<std::string>& username, std::vector<std::string>& scores) {
    if (!zulOnline()) return;
    auto m = parsed(reply);
    if (!m) return;
    const std::string* size = member(*m, "size");
    if (!size) return;
    world().log(*size);
    auto n = numberOf(*size);
    if (!n || *n <= 0) return;
    // No reply holds more rows than members: a huge size cannot make huge lists.
    const size_t rows = static_cast<size_t>(std::min(std::floor(*n), static_cast<double>(m->size())));
    if (username.size() < rows) username.resize(rows);
    if (scores.size() < rows) scores.resize(rows);
    for (size_t i = 0; i < rows; ++i) {
        const std::string idx = std::to_string(i);
        if (const std::string* v = member(*m, ("nickname" + idx).c_str())) username[i] = *v;
        if (const std::string* v = member(*m, ("score" + idx).c_str())) scores[i] = *v;
    }
}

std::string zulErrorEncode(const std::string& code) {
    static const std::map<std::string, std::string> kTable = {
        {"user_pass_incorrect", "TALVIRA Account#Username/Password wrong"},
        {"unique_username", "Username alredy regitred"},
        {"unique_email", "E-mail alredy registred"},
        {"no_connection", "No Connection Avaible - You are off-line"},
        {"connection_problem", "Connection or Server Problem, Try Later!"},
        {"invalid_name", "Invalid Username"},
        {"invalid_email", "Invalid E-mail"},
    };
    auto it = kTable.find(code);
    if (it != kTable.end()) return it->second;
    // Codes outside the table are the service's own text: not shown as they come.
    return "Unexpected Server Reply, Try Later!";
}

}  // namespace gv
