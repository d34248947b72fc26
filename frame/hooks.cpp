// frame/hooks.cpp: the one set of frame hooks.
#include "frame/hooks.hpp"

namespace gv {

FrameHooks& frameHooks() {
    static FrameHooks hooks;
    return hooks;
}

}  // namespace gv
