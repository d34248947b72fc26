// run/life.hpp: the lives display objLife: the lives in reserve, shown at the top of the view,
// and the game over when a zombie gets through with none left. Events: create, step, draw.
#pragma once
#include "engine/entity.hpp"
#include <string>

namespace gv {

class objLife final : public Entity {
    GV_KIND(objLife, Entity)
public:
    static constexpr int kMaxLives = 5;
    static constexpr double kStartX = 1000;  ///< units, where startGame creates it
    static constexpr double kRestX = 576;    ///< units, the slide stops at or left of this
    static constexpr double kSlideSpeed = 500;  ///< units per second, leftward

    int life = 0;  ///< lives in reserve; the run ends when it drops below 0

    void onCreate() override;
    void onStep() override;
    void onDraw(Canvas& canvas) override;
    void fields(FieldVisitor& v) override { v("life", life); }

private:
    void gameOver();
};

/// The one lives display, or nullptr when no run is under way.
objLife* livesDisplay();

/// Whether an entity is a zombie of the three kinds (the kinds below objZombie).
bool isZombie(const Entity& e);

/// Removes every live entity of the kind named (its sub-kinds included, deactivated ones too),
/// each first given a smoke puff of `smoke` particles at its position when `smoke` > 0.
/// Removal handlers run at once. Game code names the kind by type: removeEvery<K>().
void removeEveryOfKind(const std::string& kind, int smoke = 0);
/// Removes every live entity of kind K and the kinds below it, as removeEveryOfKind.
template <class K> void removeEvery(int smoke = 0) { removeEveryOfKind(K::kKindName, smoke); }
/// The same for every zombie of the three kinds.
void removeEveryZombie(int smoke);

/// Sets the slingshot's `gameover` flag (0 takes pulls, 1 refuses them) and, when `pullback` is
/// 0 or 1, its `pullback` flag too.
void setSlingshot(int gameover, int pullback = -1);

}  // namespace gv
