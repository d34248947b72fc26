// frame/settings.cpp: the one settings record.
#include "frame/settings.hpp"

namespace gv {

Settings& settings() {
    static Settings s;
    return s;
}

}  // namespace gv
