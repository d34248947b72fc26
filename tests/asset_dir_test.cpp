// tests/asset_dir_test.cpp: where the program finds its built assets: beside an installed
// program (PREFIX/share/games/gravanta), in the build tree, or in the install's data folder.
#include "engine/assets.hpp"
#include "tests/temp_dir.hpp"
#include <gtest/gtest.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace gv {
namespace {

namespace fs = std::filesystem;

/// A scratch folder, removed at the end of the test.
struct ScratchDir {
    test::TempDir dir;
    const fs::path& root = dir.path;
    /// Makes rel a folder with a manifest in it.
    void manifestIn(const std::string& rel) const {
        fs::create_directories(root / rel);
        std::ofstream(root / rel / "manifest.json") << "{}";
    }
};

TEST(AssetDir, FirstFolderWithAManifest) {
    struct Case {
        const char* name;
        std::vector<std::string> manifests;  ///< folders under the scratch root holding one
        std::vector<std::string> empty;      ///< folders there without one
        std::string exeDir;                  ///< under the root; "" when unknown
        std::string installDir;              ///< under the root
        std::string expected;                ///< under the root
    };
    const Case cases[] = {
        {"installed: PREFIX/share/games/gravanta beside PREFIX/bin", {"p/share/games/gravanta"}, {}, "p/bin", "usr/share/games/gravanta",
         "p/share/games/gravanta"},
        {"build tree: assets beside the program", {"build/assets"}, {}, "build", "usr/share/games/gravanta", "build/assets"},
        {"install layout wins over a stray assets folder", {"p/share/games/gravanta", "p/bin/assets"}, {}, "p/bin",
         "usr/share/games/gravanta", "p/share/games/gravanta"},
        {"moved program: the install's data folder", {"usr/share/games/gravanta"}, {}, "elsewhere/bin", "usr/share/games/gravanta",
         "usr/share/games/gravanta"},
        {"program folder unknown: the install's data folder", {"usr/share/games/gravanta"}, {}, "", "usr/share/games/gravanta",
         "usr/share/games/gravanta"},
        {"a folder without a manifest is passed over", {"usr/share/games/gravanta"}, {"p/share/games/gravanta", "p/bin/assets"},
         "p/bin", "usr/share/games/gravanta",
         "usr/share/games/gravanta"},
        // PREFIX/share/gravanta is the player's data folder when PREFIX is ~/.local: never read
        // as assets, even where an older install left a manifest in it.
        {"the player's data folder is no asset folder", {"p/share/gravanta", "usr/share/games/gravanta"}, {},
         "p/bin", "usr/share/games/gravanta", "usr/share/games/gravanta"},
        {"nothing anywhere: the install layout, so the error names it", {}, {}, "p/bin", "usr/share/games/gravanta",
         "p/share/games/gravanta"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir s;
        for (const auto& m : c.manifests) s.manifestIn(m);
        for (const auto& e : c.empty) fs::create_directories(s.root / e);
        const std::string exeDir = c.exeDir.empty() ? std::string() : (s.root / c.exeDir).string();
        EXPECT_EQ(findAssetDir(exeDir, (s.root / c.installDir).string()), (s.root / c.expected).string());
    }
}

TEST(AssetDir, EnvironmentOverridesTheSearch) {
    ScratchDir s;
    s.manifestIn("mine");
    ::setenv("GRAVANTA_ASSETS", (s.root / "mine").c_str(), 1);
    EXPECT_EQ(defaultAssetDir(), (s.root / "mine").string());
    ::setenv("GRAVANTA_ASSETS", "", 1);  // set but empty: the search as usual
    EXPECT_NE(defaultAssetDir(), "");
    ::unsetenv("GRAVANTA_ASSETS");
}

}  // namespace
}  // namespace gv
