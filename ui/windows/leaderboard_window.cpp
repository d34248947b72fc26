// ui/windows/leaderboard_window.cpp: the leaderboard window's opening sequence, its reading of
// replies and its table.
#include "ui/windows/leaderboard_window.hpp"
#include "engine/rate.hpp"
#include "engine/world.hpp"
#include "frame/globals.hpp"
#include "online/zul_requests.hpp"
#include "online/zul_response.hpp"
#include "engine/canvas.hpp"
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace gv {

GV_REGISTER_KIND(Windows_Leaderboard);

namespace {
constexpr double kTextX = 40;                          // the three texts' left edge, from x
constexpr double kIntroY = 180, kBestY = 212, kRankY = 244;
constexpr double kTableTop = 300, kRowStep = 50, kTableBottom = 750;
constexpr double kRuleX = 90, kNameX = 100, kRightX = 568, kRankRightX = 80;
constexpr double kScoreDrop = 20;                      // a score sits this much below its name
constexpr double kLineWidth = 2;
// A name wider than its column (from the rule to the right edge) is drawn smaller, down to this
// share of the font's size, and what still does not fit ends in an ellipsis.
constexpr double kMinNameScale = 0.6;
constexpr const char* kEllipsis = "...";
constexpr Color kOwnRowTint = 0xFFD23F;  // the player's own row: a yellow band under it
constexpr double kOwnRowAlpha = 0.3;
}  // namespace

std::string shownNumber(const Value& v) {
    if (isText(v)) return asText(v);
    const double d = asNumber(v);
    // A whole number in plain decimal, however large; any other in the fewest significant
    // digits that give it back exactly, so 1234567.5 is not rounded to 1.23457e+06.
    if (d == std::floor(d)) {
        if (d == 0) return "0";  // never "-0"
        std::vector<char> buf(static_cast<size_t>(std::snprintf(nullptr, 0, "%.0f", d)) + 1);
        std::snprintf(buf.data(), buf.size(), "%.0f", d);
        return buf.data();
    }
    char buf[64];
    for (int digits = 1; digits <= 17; ++digits) {
        std::snprintf(buf, sizeof buf, "%.*g", digits, d);
        if (std::strtod(buf, nullptr) == d) break;
    }
    return buf;
}

void Windows_Leaderboard::onCreate() {
    Super::onCreate();
    controller = 1;
    username.assign(kRows, Value{std::string(kUnknown)});
    scores.assign(kRows, Value{0.0});
}

void Windows_Leaderboard::onStep() {
    Super::onStep();
    if (!isOpen()) {
        controller = 0;
    } else if (controller == 0) {
        timers[kLeaderboardTimer] = framesFor(kLeaderboardSeconds);
        timers[kScoreTimer] = framesFor(kScoreSeconds);
        world().log("funge");
        controller = 1;
    }
}

void Windows_Leaderboard::onTimer(int timer) {
    if (timer == kLeaderboardTimer) {
        y = kOpenY;
        zulLeaderboard_get();
    } else if (timer == kScoreTimer) {
        zulScore_get();
        world().log("get score");
    }
}

void Windows_Leaderboard::onHttp(const HttpReply& reply) {
    if (!isOpen()) return;
    // The reader works on texts: a row it writes becomes that text, the others stay as they are.
    auto texts = [](const std::vector<Value>& rows) {
        std::vector<std::string> t;
        for (const Value& v : rows) t.push_back(shownNumber(v));
        return t;
    };
    std::vector<std::string> names = texts(username), points = texts(scores);
    const std::vector<std::string> namesBefore = names, pointsBefore = points;
    zulHTTP_leaderboard(reply, names, points);
    auto keep = [](std::vector<Value>& rows, const std::vector<std::string>& before, const std::vector<std::string>& after) {
        if (rows.size() < after.size()) rows.resize(after.size(), Value{std::string()});
        for (size_t i = 0; i < after.size(); ++i)
            if (i >= before.size() || after[i] != before[i]) rows[i] = after[i];
    };
    keep(username, namesBefore, names);
    keep(scores, pointsBefore, points);
}

void Windows_Leaderboard::onDraw(Canvas& canvas) {
    Super::onDraw(canvas);
    if (status == "closed") return;
    const Globals& g = global();
    canvas.setFont("bryant_m");
    canvas.setAlign(HAlign::Left, VAlign::Top);
    canvas.text(x + kTextX, y + kIntroY, "This is an On-line Leaderboard", kWhite, 1);
    canvas.text(x + kTextX, y + kBestY, "Your Hi-Score is " + shownNumber(g.bestscore), kWhite, 1);
    canvas.text(x + kTextX, y + kRankY, "Your Rank is " + shownNumber(g.position), kWhite, 1);
    drawTable(canvas);
}

FittedName fitName(const std::string& name, double width) {
    const double w = textWidth("bryant_m", name);
    if (w <= width) return {name, 1};
    double scale = std::max(kMinNameScale, width / w);
    if (w * scale <= width) return {name, scale};
    // Cut whole characters (a UTF-8 sequence stays whole) until the rest and the ellipsis fit.
    std::string cut = name;
    while (!cut.empty() && textWidth("bryant_m", cut + kEllipsis) * scale > width) {
        while (!cut.empty() && (static_cast<unsigned char>(cut.back()) & 0xC0) == 0x80) cut.pop_back();
        if (!cut.empty()) cut.pop_back();
    }
    return {cut + kEllipsis, scale};
}

void Windows_Leaderboard::drawTable(Canvas& canvas) {
    auto rowTop = [&](int i) { return y + kTableTop + kRowStep * i; };
    canvas.line(x + kRuleX, y + kTableTop, x + kRuleX, y + kTableBottom, kLineWidth, kWhite);
    canvas.setFont("bryant_m");
    canvas.setAlign(HAlign::Left, VAlign::Top);
    const std::string& me = global().username;
    for (int i = 0; i < kRows; ++i) {
        const std::string name = shownNumber(username[i]);
        if (!me.empty() && name == me)
            canvas.rect(x + kTextX, rowTop(i), x + kRightX, rowTop(i) + kRowStep, kOwnRowTint, kOwnRowAlpha);
        const FittedName fit = fitName(name, kRightX - kNameX);
        if (fit.scale == 1) canvas.text(x + kNameX, rowTop(i), fit.text, kWhite, 1);
        else canvas.textTransformed(x + kNameX, rowTop(i), fit.text, fit.scale, fit.scale, 0, kWhite, 1);
        canvas.line(x + kTextX, rowTop(i), x + kRightX, rowTop(i), kLineWidth, kWhite);
    }
    canvas.setAlign(HAlign::Right, VAlign::Top);
    // A score is the number 0 until the reader stores the service's text, shown as it came.
    for (int i = 0; i < kRows; ++i) canvas.text(x + kRightX, rowTop(i) + kScoreDrop, shownNumber(scores[i]), kWhite, 1);
    canvas.setFont("bryant_32");
    for (int i = 0; i < kRows; ++i) canvas.text(x + kRankRightX, rowTop(i), std::to_string(i + 1), kWhite, 1);
    canvas.setAlign(HAlign::Left, VAlign::Top);
}

void Windows_Leaderboard::fields(FieldVisitor& v) {
    Super::fields(v);
    v("controller", controller);
    v("username", username);
    v("scores", scores);
}

}  // namespace gv
