// run/hooks.cpp: the one set of run hooks.
#include "run/hooks.hpp"

namespace gv {

RunHooks& runHooks() {
    static RunHooks hooks;
    return hooks;
}

}  // namespace gv
