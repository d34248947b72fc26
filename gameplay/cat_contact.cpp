// gameplay/cat_contact.cpp: the cat's contact rule with a zombie: the combo per zombie kind,
// the score and the combo pop-up, only while the cat is in flight.
#include "gameplay/cat_contact.hpp"
#include "engine/world.hpp"
#include "gameplay/cat.hpp"
#include "gameplay/plus.hpp"
#include "gameplay/score.hpp"
#include "gameplay/zombie.hpp"

namespace gv {

namespace {
constexpr int kKind2Combo = 2;  // a kind-2 zombie raises the combo by this
constexpr int kKind3Combo = 1;
constexpr int kSameColourCombo = 1;  // a kind-1 zombie of the last kind-1 colour

/// Whether the rule already ran for this cat and zombie in this frame, and marks it as run.
bool alreadyRan(objCat& cat, objZombie& zombie) {
    const long frame = world().frameCount();
    if (zombie.catRuleFrame == frame && zombie.catRuleCat == cat.id) return true;
    zombie.catRuleFrame = frame;
    zombie.catRuleCat = cat.id;
    return false;
}
}  // namespace

void catContact(objCat& cat, Entity& other) {
    auto* zombie = dynamic_cast<objZombie*>(&other);
    if (!zombie || alreadyRan(cat, *zombie)) return;
    if (cat.inOrbit != 1) return;
    auto* kind1 = dynamic_cast<objZombie1*>(zombie);
    if (kind1) {
        if (cat.hitc == kind1->p) cat.combo += kSameColourCombo;
    } else if (dynamic_cast<objZombie2*>(zombie)) {
        cat.combo += kKind2Combo;
    } else if (dynamic_cast<objZombie3*>(zombie)) {
        cat.combo += kKind3Combo;
    } else {
        return;
    }
    addScore(cat.combo, cat.x, cat.y);
    auto& plus = world().create<objPlus>(zombie->x, zombie->y);
    plus.frame = cat.combo - 1;
    if (kind1) cat.hitc = kind1->p;
}

}  // namespace gv
