// tools/synth/main.cpp: gv-synth, writes the game's sound cues as WAV files.
// Handles its command line: --out DIR (required), --cue NAME (one cue; default all), --list.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "cues.hpp"

namespace {
// Turns the arguments into either a list of cue names on standard output or one WAV file per
// chosen cue. Parsing only records the request; listing then wins over writing and needs no
// directory. Bad arguments exit with 2, a failed write or an unmatched name with 1.
int usage() {
    std::fprintf(stderr, "usage: gv-synth --out DIR [--cue NAME] | --list\n");
    return 2;
}
}  // namespace

int main(int argc, char** argv) {
    std::string out, only;
    bool list = false;
    for (int i = 1; i < argc; ++i) {
        // An option given last, without its value, fails this test and ends in the usage text.
        if (!std::strcmp(argv[i], "--out") && i + 1 < argc) out = argv[++i];
        else if (!std::strcmp(argv[i], "--cue") && i + 1 < argc) only = argv[++i];
        else if (!std::strcmp(argv[i], "--list")) list = true;
        else return usage();
    }
    const auto& all = gv::synth::cues();
    if (list) {
        for (const auto& c : all) std::printf("%s\n", c.name.c_str());
        return 0;
    }
    if (out.empty()) return usage();
    std::error_code ec;
    // The error code is not read: a directory that could not be made shows up as a failed write
    // below.
    std::filesystem::create_directories(out, ec);
    int written = 0;
    for (const auto& c : all) {
        if (!only.empty() && c.name != only) continue;
        const std::string path = (std::filesystem::path(out) / (c.name + ".wav")).string();
        if (!gv::synth::writeWav(path, gv::synth::render(c))) {
            std::fprintf(stderr, "gv-synth: cannot write %s\n", path.c_str());
            return 1;
        }
        ++written;
    }
    if (written == 0) {
        std::fprintf(stderr, "gv-synth: no cue named %s\n", only.c_str());
        return 1;
    }
    return 0;
}
