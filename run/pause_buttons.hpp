// run/pause_buttons.hpp: the pause menu's three buttons Resume, Retry and Home, and saveScoreHome.
// Events: create, press, leave, release, draw.
#pragma once
#include "engine/entity.hpp"

namespace gv {

/// The end-of-run bookkeeping, then every sound stopped, then the arcade room restarted.
void saveScoreHome();

/// A pause-menu button: pressed look while held, its action on release, a label with a shadow.
class objPauseP : public Entity {
    GV_KIND(objPauseP, Entity)
public:
    static constexpr double kLabelBelow = 80;  ///< top of the label, units below the button's y
    static constexpr Color kShadow = 0x808080;

    int frame = 0;  ///< 0 normally, 1 while pressed

    void onCreate() override;
    void onPress() override;
    void onLeave() override;
    void onRelease() override;
    void onDraw(Canvas& canvas) override;
    void fields(FieldVisitor& v) override { v("frame", frame); }

protected:
    /// What the button does when released on it.
    virtual void action() {}
    /// The label drawn under the button.
    virtual const char* label() const { return ""; }
};

/// Resume: the pause toggle.
class objResume final : public objPauseP {
    GV_KIND(objResume, objPauseP)
public:
    void onCreate() override;

protected:
    void action() override;
    const char* label() const override { return "RESUME"; }
};

/// Retry: the run counts as finished and a new one starts at once.
class objRestart final : public objPauseP {
    GV_KIND(objRestart, objPauseP)
public:
    void onCreate() override;

protected:
    void action() override;
    const char* label() const override { return "RETRY"; }
};

/// Home: the run counts as finished and the arcade room restarts.
class objHome final : public objPauseP {
    GV_KIND(objHome, objPauseP)
public:
    void onCreate() override;

protected:
    void action() override { saveScoreHome(); }
    const char* label() const override { return "HOME"; }
};

}  // namespace gv
