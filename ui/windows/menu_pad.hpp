// ui/windows/menu_pad.hpp: the gamepad on the home screen: the D-pad moves a highlight among the
// home-screen buttons and A presses the highlighted one. The left stick stays the slingshot's and
// B is the Back key. Events: create, pad button, draw.
#pragma once
#include "engine/entity.hpp"

namespace gv {

class objMainMenu;

class objMenuPad final : public Entity {
    GV_KIND(objMenuPad, Entity)
public:
    static constexpr double kDepth = -60;  ///< just over the home-screen buttons

    Ref highlight;  ///< the highlighted home-screen button, or none before the first D-pad press

    void onCreate() override;
    void onPadButton(int button) override;
    void onDraw(Canvas& canvas) override;
    void fields(FieldVisitor& v) override { v("highlight", highlight); }

private:
    void move(int button);
};

}  // namespace gv
