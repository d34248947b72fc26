// frame/digits.hpp: a number written as the whole number the counters show.
#pragma once
#include <string>

namespace gv {

/// `v` rounded to a whole number in decimal digits, every digit of it however
/// large (a double has at most 309); "0" for what is not a finite number.
std::string wholeDigits(double v);

}  // namespace gv
