// tools/atlas/main.cpp: gv-atlas, run by the build after the sprites are rendered. Each frame is
// cut to the box of its pixels with any opacity, plus one pixel of its own clear margin, and
// packed with others into atlas pages, so that the window fills no clear margin and draws many
// sprites from one texture. Around each cut the page holds one more ring of the frame's own
// pixels (its edge pixel repeated where the frame ends), so a filtered sample at the cut's edge
// reads what it would in the whole frame: the picture is the one the whole frames give.
//   gv-atlas MANIFEST SPRITES_DIR OUT_DIR [FIRST,...]
// writes OUT_DIR/atlas.json and OUT_DIR/atlas/page_N.png. The sprites named FIRST share pages
// of their own, ahead of the others: what the first frame draws, so that the start reads only
// small pages.
// The whole frames stay as they are: the hit masks and the other backends read those.
#include <nlohmann/json.hpp>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#include <stb/stb_image.h>
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

namespace fs = std::filesystem;

namespace {

constexpr int kPage = 1024;  ///< a page's side; a bigger cut gets a page of its own size
constexpr int kRing = 1;     ///< the ring of the frame's pixels around each cut

struct Frame {
    std::string sprite;
    int index = 0;
    int w = 0, h = 0;
    std::vector<unsigned char> rgba;
    int cx = 0, cy = 0, cw = 0, ch = 0;  ///< the cut, in the frame's pixels
    int page = 0, px = 0, py = 0;        ///< where the cut sits in its page
};

struct Page {
    int w = kPage, h = kPage;
    int shelfY = 0, shelfH = 0, x = 0;  ///< the shelf being filled
    std::vector<unsigned char> rgba;
};

/// The box of the pixels with any opacity, one pixel larger on each side, within the frame.
void cut(Frame& f) {
    int x0 = f.w, y0 = f.h, x1 = -1, y1 = -1;
    for (int y = 0; y < f.h; ++y)
        for (int x = 0; x < f.w; ++x)
            if (f.rgba[(static_cast<size_t>(y) * f.w + x) * 4 + 3] != 0)
                x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
    if (x1 < x0) x0 = y0 = x1 = y1 = 0;  // nothing shows: one pixel
    x0 = std::max(0, x0 - 1), y0 = std::max(0, y0 - 1);
    x1 = std::min(f.w - 1, x1 + 1), y1 = std::min(f.h - 1, y1 + 1);
    f.cx = x0, f.cy = y0, f.cw = x1 - x0 + 1, f.ch = y1 - y0 + 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4 && argc != 5) {
        std::fprintf(stderr, "usage: gv-atlas MANIFEST SPRITES_DIR OUT_DIR [FIRST,...]\n");
        return 2;
    }
    std::vector<std::string> first;
    if (argc == 5)
        for (std::string list = argv[4]; !list.empty();) {
            const size_t comma = list.find(',');
            first.push_back(list.substr(0, comma));
            list = comma == std::string::npos ? "" : list.substr(comma + 1);
        }
    auto isFirst = [&](const std::string& name) { return std::find(first.begin(), first.end(), name) != first.end(); };
    nlohmann::json m;
    try {
        std::ifstream in(argv[1]);
        in >> m;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "gv-atlas: %s: %s\n", argv[1], e.what());
        return 1;
    }
    std::vector<Frame> frames;
    for (auto& [name, s] : m["sprites"].items()) {
        const size_t n = s.contains("frames") ? s["frames"].size() : 0;
        for (size_t i = 0; i < n; ++i) {
            const std::string file = (fs::path(argv[2]) / (name + "_" + std::to_string(i) + ".png")).string();
            int w = 0, h = 0, ch = 0;
            unsigned char* px = stbi_load(file.c_str(), &w, &h, &ch, 4);
            if (!px) {
                std::fprintf(stderr, "gv-atlas: cannot read %s\n", file.c_str());
                return 1;
            }
            Frame f;
            f.sprite = name;
            f.index = static_cast<int>(i);
            f.w = w, f.h = h;
            f.rgba.assign(px, px + static_cast<size_t>(w) * h * 4);
            stbi_image_free(px);
            cut(f);
            frames.push_back(std::move(f));
        }
    }
    // Shelves, in the manifest's order: a sprite's frames, and sprites drawn together, stay
    // on one page.
    std::stable_partition(frames.begin(), frames.end(), [&](const Frame& f) { return isFirst(f.sprite); });
    std::vector<Page> pages;
    int open = -1;  ///< the page being filled
    bool firstGroup = true;
    for (Frame& f : frames) {
        if (firstGroup && !isFirst(f.sprite)) {
            firstGroup = false;
            open = -1;  // the others start a page of their own
        }
        const int w = f.cw + 2 * kRing, h = f.ch + 2 * kRing;
        if (w > kPage / 2 || h > kPage / 2) {
            Page p;
            p.w = w, p.h = h;
            pages.push_back(p);
            f.page = static_cast<int>(pages.size()) - 1, f.px = kRing, f.py = kRing;
            continue;
        }
        auto fits = [&](Page& p) {
            if (p.x + w > p.w) p.shelfY += p.shelfH, p.shelfH = 0, p.x = 0;
            return p.shelfY + h <= p.h;
        };
        if (open < 0 || !fits(pages[open])) {
            pages.emplace_back();
            open = static_cast<int>(pages.size()) - 1;
        }
        Page& p = pages[open];
        f.page = open, f.px = p.x + kRing, f.py = p.shelfY + kRing;
        p.x += w;
        p.shelfH = std::max(p.shelfH, h);
    }
    for (Page& p : pages) {
        if (p.w == kPage) p.h = std::max(1, p.shelfY + p.shelfH);  // no empty rows below the last shelf
        p.rgba.assign(static_cast<size_t>(p.w) * p.h * 4, 0);
    }
    for (const Frame& f : frames) {
        Page& p = pages[f.page];
        for (int y = -kRing; y < f.ch + kRing; ++y)
            for (int x = -kRing; x < f.cw + kRing; ++x) {
                const int sx = std::clamp(f.cx + x, 0, f.w - 1), sy = std::clamp(f.cy + y, 0, f.h - 1);
                const unsigned char* src = &f.rgba[(static_cast<size_t>(sy) * f.w + sx) * 4];
                std::copy(src, src + 4, &p.rgba[(static_cast<size_t>(f.py + y) * p.w + f.px + x) * 4]);
            }
    }
    const fs::path out(argv[3]);
    std::error_code ec;
    fs::remove_all(out / "atlas", ec);  // no page of an earlier packing is left behind
    fs::create_directories(out / "atlas", ec);
    nlohmann::json j;
    j["pages"] = nlohmann::json::array();
    for (size_t i = 0; i < pages.size(); ++i) {
        const std::string rel = "atlas/page_" + std::to_string(i) + ".png";
        if (!stbi_write_png((out / rel).c_str(), pages[i].w, pages[i].h, 4, pages[i].rgba.data(), pages[i].w * 4)) {
            std::fprintf(stderr, "gv-atlas: cannot write %s\n", (out / rel).c_str());
            return 1;
        }
        j["pages"].push_back({{"file", rel}, {"size", {pages[i].w, pages[i].h}}});
    }
    // per sprite, per frame: [page, x and y in the page, the cut's x, y, width and height in the frame]
    j["frames"] = nlohmann::json::object();
    for (const Frame& f : frames)
        j["frames"][f.sprite].push_back({f.page, f.px, f.py, f.cx, f.cy, f.cw, f.ch});
    const fs::path tmp = out / "atlas.json.tmp";
    {
        std::ofstream o(tmp);
        o << j.dump(1) << "\n";
        if (!o) {
            std::fprintf(stderr, "gv-atlas: cannot write %s\n", tmp.c_str());
            return 1;
        }
    }
    fs::rename(tmp, out / "atlas.json", ec);
    if (ec) {
        std::fprintf(stderr, "gv-atlas: cannot write %s\n", (out / "atlas.json").c_str());
        return 1;
    }
    long cutPixels = 0, wholePixels = 0;
    for (const Frame& f : frames) cutPixels += static_cast<long>(f.cw) * f.ch, wholePixels += static_cast<long>(f.w) * f.h;
    std::printf("gv-atlas: %zu frames on %zu pages, %ld of %ld pixels kept\n", frames.size(), pages.size(), cutPixels,
                wholePixels);
    return 0;
}
