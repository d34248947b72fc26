// ui/windows/credits_window.cpp: the credits and their two links.
#include "ui/windows/credits_window.hpp"
#include "engine/world.hpp"
#include "frame/settings.hpp"
#include "gravanta_version.hpp"
#include "ui/kit/metrics.hpp"
#include "ui/windows/movers.hpp"

namespace gv {

// Draws the credits and opens the website and privacy pages. On each draw the label reads the
// names and the notice from the settings, so a changed setting shows at the next frame. The
// buttons take their caption and colour once, at creation, but look up their page at each release.
GV_REGISTER_KIND(label_credits);
GV_REGISTER_KIND(Button_Visit);
GV_REGISTER_KIND(Button_Privacy_Info);

namespace {
constexpr Color kCreditsGrey = 0x646464;
}  // namespace

void openPrivacyPolicy() { openPage(settings().privacyPolicy); }

void label_credits::onCreate() {
    sprite = "sprLabel";
    Super::onCreate();
    text = "undefined";
}

void label_credits::onDraw(Canvas& canvas) {
    const Settings& p = settings();
    canvas.setFont("bryant_m");
    canvas.setAlign(HAlign::Center, VAlign::Top);
    const double cx = x + placedWidth(*this) / 2;
    // One line of `text`, centred on the label's height, gives the title's top: with y 100, height
    // 60 and a text height of 20, b is 120 and the last line starts at 448.
    const double b = y + placedHeight(*this) / 2 - textHeight("bryant_m", text) / 2;
    // The lines are drawn every frame while the window waits off-screen: none is copied or
    // put together again unless the notice it shows changed.
    static const std::string kTitle = "Gravanta", kDesigner = "Game Designer - Programmer", kArtist = "2D Artist";
    // The empty check covers a first draw with an empty notice setting: it would equal noticeOf_,
    // and the version would never be added.
    if (notice_.empty() || noticeOf_ != p.rightsNotice) {
        noticeOf_ = p.rightsNotice;
        notice_ = p.rightsNotice + "##Version v" + kVersion;
    }
    const struct { double dy; Color colour; const std::string& line; } lines[] = {
        {0, kWhite, kTitle},
        {64, kWhite, notice_},
        {200, kRoleColour, kDesigner},
        {232, kWhite, p.designerName},
        {296, kRoleColour, kArtist},
        {328, kWhite, p.artistName},
    };
    for (const auto& l : lines) canvas.text(cx, b + l.dy, l.line, l.colour, 1);
    canvas.setAlign(HAlign::Left, VAlign::Top);
}

void label_credits::fields(FieldVisitor& v) {
    Super::fields(v);
    v("text", text);
}

void Button_Visit::onCreate() {
    Super::onCreate();
    // Set after the base creation, so these values replace whatever it assigned.
    col = kCreditsGrey;
    text = "Website";
    enabled = 1;
}

void Button_Visit::onRelease() {
    Super::onRelease();
    openPage(settings().website);
}

void Button_Privacy_Info::onCreate() {
    Super::onCreate();
    col = kCreditsGrey;
    text = "PrivacyPolicy";
    enabled = 1;
}

void Button_Privacy_Info::onRelease() {
    Super::onRelease();
    openPrivacyPolicy();
}

}  // namespace gv
