// ui/windows/title_icon.hpp: a window's title icon: a kit component that follows its window and
// draws its picture and caption. Events: draw (and the component's create, step, release).
#pragma once
#include "ui/kit/component_base.hpp"

namespace gv {

class icon_Base : public ui_component_base {
    GV_KIND(icon_Base, ui_component_base)
public:
    static constexpr double kCaptionDx = 272, kCaptionDy = 64;  ///< the caption's top centre, from (x, y)

    void onCreate() override;
    void onDraw(Canvas& canvas) override;

protected:
    virtual const char* picture() const = 0;
    virtual const char* caption() const = 0;
};

#define GV_TITLE_ICON(Name, Picture, Caption)                           \
    class Name final : public icon_Base {                               \
        GV_KIND(Name, icon_Base)                                        \
    protected:                                                          \
        const char* picture() const override { return Picture; }       \
        const char* caption() const override { return Caption; }       \
    };

GV_TITLE_ICON(icon_user, "sprIconUser", "Profile")
GV_TITLE_ICON(icon_leaderboard, "sprIconLeaderboard", "Leaderboard")
GV_TITLE_ICON(icon_option, "sprIconOption", "Settings")
GV_TITLE_ICON(icon_Credits, "sprIconCredits", "Credits")

#undef GV_TITLE_ICON

}  // namespace gv
