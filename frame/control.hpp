// frame/control.hpp: the arcade room's controller: room start, the sky, F1 and Back.
// Events: create (room start), draw, draw overlay, key.
#pragma once
#include "engine/entity.hpp"
#include <string>

namespace gv {

class objControl final : public Entity {
    GV_KIND(objControl, Entity)
public:
    std::string game = "home";  ///< the room's mode

    void onCreate() override;
    void onDraw(Canvas& canvas) override;
    void onDrawOverlay(Canvas& canvas) override;
    void onKey(int key) override;
    void fields(FieldVisitor& v) override { v("game", game); }
};

/// The room's controller, or nullptr outside the arcade room.
objControl* control();
/// The controller's mode, or "" when there is none.
std::string gameMode();
void setGameMode(const std::string& mode);

/// Fits the view of the current room to the display.
void adaptive_screen();

}  // namespace gv
