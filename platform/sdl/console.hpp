// platform/sdl/console.hpp: the debug console of the desktop backend (standard
// error), shared by its parts.
#pragma once
#include <cstdio>
#include <string>

namespace gv::sdl {

/// Writes one line to the debug console.
inline void consoleLine(const std::string& line) {
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
}

}  // namespace gv::sdl
