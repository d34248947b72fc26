// ui/windows/pages.cpp: the one record of the menus' addresses.
#include "ui/windows/pages.hpp"

namespace gv {

MenuPages& menuPages() {
    static MenuPages p;
    return p;
}

}  // namespace gv
