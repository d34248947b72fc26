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

/// Whether the score sync may report `best` for `name`: not while a report of it as high is
/// on its way, nor once one as high was answered this launch (the answer said lower, and asking
/// again would only say so again).
bool syncMayReport(const obj_zulRuntime& rt, const std::string& name, double best) {
    for (const auto& [id, report] : rt.reportsOut)
        if (report.first == name && report.second >= best) return false;
    auto it = rt.reportedBest.find(name);
    return it == rt.reportedBest.end() || it->second < best;
}

void syncScore(const std::string& text, const obj_zulRuntime& rt) {
    Globals& g = global();
    world().log("sync score");
    auto s = zulScoreOf(text);
    if (!s) {
        world().log("sync score: not a score, the reply is not used");
        return;
    }
    if (g.bestscore <= *s) {
        g.bestscore = *s;
    } else if (syncMayReport(rt, g.username, g.bestscore)) {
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

/// How one reply is handled.
struct Handling {
    bool anyTime = false;       ///< the answer of a dialog's request: handled outside the window too
    bool registration = false;  ///< the answer of the registration outstanding
};

void handleMembers(const Members& m, obj_zulRuntime& rt, Handling& h) {
    Globals& g = global();
    if (const std::string* v = member(m, "login")) {
        g.login = zulLoginMeansIn(*v) ? 1.0 : 0.0;
        world().log("login = " + *v);
        rt.replyKind = "login";
    }
    if (const std::string* v = member(m, "password")) g.password = *v;
    if (const std::string* v = member(m, "token")) {
        g.token = *v;
        // A dialog login's token is the typed account's: its score request asks for that name,
        // which the end of the handling adopts, not for the name held until then.
        if (g.status == "login" && member(m, "login") && !member(m, "error")) zulScore_get(g.u);
        else zulScore_get();
    }
    if (const std::string* v = member(m, "error")) {
        // The name's rules go with its refusal, so that the next try can meet them.
        const char* rules = *v == "invalid_name" ? "#3-24 characters: letters, digits, _ . -#starting with a letter or digit" : "";
        world().dialogs().message(zulErrorEncode(*v) + rules);
        rt.replyKind = "error";
    }
    if (const std::string* v = member(m, "position")) g.position = *v;
    if (const std::string* v = member(m, "score")) syncScore(*v, rt);
    // A stray "register" (no registration waits for it) must not turn the guest into a nameless account.
    if (const std::string* v = member(m, "register"); v && *v == "true" && h.registration) adoptRegistration(m);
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

namespace {
void handleReply(const HttpReply& reply, obj_zulRuntime& rt, Handling h) {
    if ((!h.anyTime && rt.timeout != 0) || !zulOnline()) return;
    rt.replyKind = "";
    if (auto m = parsed(reply)) {
        if (usable(*m)) handleMembers(*m, rt, h);
        else world().log("unusable reply: a password, token or rank that the service cannot send; dropped");
    }
    Globals& g = global();
    if (g.status == "login") {
        if (rt.replyKind == "login") {
            g.username = g.u;
            g.password = g.p;
        }
        zulRegisterData();
    }
}

/// The body as a JSON object, read quietly (the handling writes the debug line of a body it
/// cannot read); discarded when it is none.
nlohmann::json quietly(const HttpReply& reply) {
    if (reply.status < 0 || reply.body.empty()) return nlohmann::json(nlohmann::json::value_t::discarded);
    auto j = nlohmann::json::parse(reply.body, nullptr, false);
    return j.is_object() ? j : nlohmann::json(nlohmann::json::value_t::discarded);
}
}  // namespace

void zulHTTP_result(const HttpReply& reply) {
    if (obj_zulRuntime* rt = zulRuntime()) handleReply(reply, *rt, Handling{});
}

void zulHandleReply(const HttpReply& reply, obj_zulRuntime& rt) {
    if (auto it = rt.reportsOut.find(reply.id); reply.id != 0 && it != rt.reportsOut.end()) {
        if (reply.status >= 0) {
            auto [best, fresh] = rt.reportedBest.try_emplace(it->second.first, it->second.second);
            if (!fresh) best->second = std::max(best->second, it->second.second);
        }
        rt.reportsOut.erase(it);
    }
    // Replies are matched to their request where the platform says which it was, else (a
    // scripted reply) by what they carry.
    const nlohmann::json body = quietly(reply);
    auto answers = [&](obj_zulRuntime::Outstanding& o, const char* memberName) {
        if (o.id == 0 || (reply.id != o.id && !(body.is_object() && body.contains(memberName)))) return false;
        o = {};
        return true;
    };
    Handling h;
    if (answers(rt.registration, "register")) h.anyTime = h.registration = true;
    else if (answers(rt.dialogLogin, "login")) h.anyTime = true;
    if (h.anyTime && !body.is_object()) {
        zulNotice(kNoAnswerText);
        return;
    }
    handleReply(reply, rt, h);
}

std::optional<double> zulScoreOf(const std::string& text) {
    constexpr size_t kMaxDigits = 9;  // room for a leading zero; the value is checked below
    if (text.empty() || text.size() > kMaxDigits || text.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    const double v = std::stod(text);
    if (v > kMaxScore) return std::nullopt;
    return v;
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
