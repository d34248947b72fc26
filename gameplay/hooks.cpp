// gameplay/hooks.cpp: the one set of gameplay hooks.
#include "gameplay/hooks.hpp"

namespace gv {

GameplayHooks& gameplayHooks() {
    static GameplayHooks hooks;
    return hooks;
}

}  // namespace gv
