// tests/parachute_test.cpp: the six parachute frames stay apart without colour.
// The combo rule reads a parachute's colour, so each frame carries a pattern of
// its own as well; seen through a simulation of each of the three kinds of
// dichromacy and turned to grey, every pair of canopies must still differ.
#include <gtest/gtest.h>

#include <stb/stb_image.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int kFrames = 6;
/// Every pair of canopies differs by at least this mean absolute luminance (0 to 1).
constexpr double kMinDifference = 0.08;
/// The canopy's mask: pixels opaque in every frame, shrunk by this many pixels
/// so the thin suspension lines and the antialiased rim fall out of it.
constexpr int kErode = 2;

using Matrix = std::array<std::array<double, 3>, 3>;

/// Simulations of full dichromacy (severity 1) by Machado, Oliveira and
/// Fernandes (2009), applied to linear RGB.
struct Vision {
    const char* name;
    Matrix m;
};
const Vision kVisions[] = {
    {"normal vision", {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}},
    {"deuteranopia", {{{0.367322, 0.860646, -0.227968}, {0.280085, 0.672501, 0.047413}, {-0.011820, 0.042940, 0.968881}}}},
    {"protanopia", {{{0.152286, 1.052583, -0.204868}, {0.114503, 0.786281, 0.099216}, {-0.003882, -0.048116, 1.051998}}}},
    {"tritanopia", {{{1.255528, -0.076749, -0.178779}, {-0.078411, 0.930809, 0.147602}, {0.004733, 0.691367, 0.303900}}}},
};

struct Frame {
    int w = 0, h = 0;
    std::vector<unsigned char> rgba;
};

Frame load(int i) {
    const fs::path p = fs::path(GRAVANTA_ASSET_DIR) / "sprites" / ("sprParachute_1_" + std::to_string(i) + ".png");
    Frame f;
    int n = 0;
    unsigned char* data = stbi_load(p.c_str(), &f.w, &f.h, &n, 4);
    if (data) {
        f.rgba.assign(data, data + static_cast<size_t>(f.w) * f.h * 4);
        stbi_image_free(data);
    }
    return f;
}

double toLinear(unsigned char c) {
    const double v = c / 255.0;
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

/// Relative luminance (Rec. 709 weights on linear light) of an sRGB pixel seen through `m`.
double luminance(const unsigned char* px, const Matrix& m) {
    const double rgb[3] = {toLinear(px[0]), toLinear(px[1]), toLinear(px[2])};
    double seen[3];
    for (int r = 0; r < 3; ++r)
        seen[r] = std::clamp(m[r][0] * rgb[0] + m[r][1] * rgb[1] + m[r][2] * rgb[2], 0.0, 1.0);
    return 0.2126 * seen[0] + 0.7152 * seen[1] + 0.0722 * seen[2];
}

/// Pixels opaque in every frame, with every neighbour within kErode opaque too.
std::vector<bool> canopyMask(const std::vector<Frame>& frames) {
    const int w = frames[0].w, h = frames[0].h;
    std::vector<bool> opaque(static_cast<size_t>(w) * h, true);
    for (const Frame& f : frames)
        for (size_t i = 0; i < opaque.size(); ++i) opaque[i] = opaque[i] && f.rgba[i * 4 + 3] >= 250;
    std::vector<bool> mask(opaque.size(), false);
    for (int y = kErode; y < h - kErode; ++y)
        for (int x = kErode; x < w - kErode; ++x) {
            bool all = true;
            for (int dy = -kErode; dy <= kErode && all; ++dy)
                for (int dx = -kErode; dx <= kErode && all; ++dx) all = opaque[(y + dy) * w + x + dx];
            mask[y * w + x] = all;
        }
    return mask;
}

TEST(ParachuteFrames, EveryPairDiffersInGreyUnderEachColourBlindness) {
    std::vector<Frame> frames;
    for (int i = 0; i < kFrames; ++i) {
        frames.push_back(load(i));
        ASSERT_FALSE(frames.back().rgba.empty()) << "frame " << i << " does not load";
        ASSERT_EQ(frames.back().w, frames[0].w);
        ASSERT_EQ(frames.back().h, frames[0].h);
    }
    const std::vector<bool> mask = canopyMask(frames);
    const long inside = std::count(mask.begin(), mask.end(), true);
    ASSERT_GT(inside, 800) << "the canopy's mask is too small to judge";

    for (const Vision& v : kVisions) {
        SCOPED_TRACE(v.name);
        std::vector<std::vector<double>> grey(kFrames);
        for (int i = 0; i < kFrames; ++i)
            for (size_t p = 0; p < mask.size(); ++p)
                if (mask[p]) grey[i].push_back(luminance(&frames[i].rgba[p * 4], v.m));
        double least = 1;
        for (int a = 0; a < kFrames; ++a)
            for (int b = a + 1; b < kFrames; ++b) {
                double sum = 0;
                for (size_t p = 0; p < grey[a].size(); ++p) sum += std::abs(grey[a][p] - grey[b][p]);
                const double mean = sum / grey[a].size();
                least = std::min(least, mean);
                EXPECT_GE(mean, kMinDifference) << "frames " << a << " and " << b;
            }
        std::cout << v.name << ": least pair difference " << least << " over " << inside << " canopy pixels\n";
    }
}

}  // namespace
