// frame/digits.cpp: whole numbers for the score counters.
#include "frame/digits.hpp"
#include <cmath>
#include <cstdio>

namespace gv {

std::string wholeDigits(double v) {
    if (!std::isfinite(v)) return "0";
    char buf[320];  // "-" and 309 digits, the most a double written whole can take
    std::snprintf(buf, sizeof buf, "%.0f", v);
    return buf;
}

}  // namespace gv
