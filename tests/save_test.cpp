// tests/save_test.cpp: the local save file: first launch, the device binding,
// the rank kept as number or text, and unreadable files.
#include "engine/kvfile.hpp"
#include "engine/world.hpp"
#include "run/savescore.hpp"
#include "save/savefile.hpp"
#include "tests/fixture.hpp"
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

namespace gv::test {
namespace {

// Runs loadData, saveData and saveScore against a real directory and judges them by three things:
// the globals behind g(), the calls the platform recorded, and the file read back from disk. Each
// platform.take() hands over the record and starts a new one, so the tests call it just before the
// step under test to keep setup out of the result. Globals are first set to values that differ
// from the expected outcome, so that a leftover cannot pass for a loaded value. The position
// global holds either a number or text, and kNoRank is the number expected when no rank was taken
// from a file.
constexpr double kNoRank = 999999;

class SaveTest : public GameFixture {
protected:
    /// Starts the arcade room on an empty working directory and forgets what its start recorded.
    void SetUp() override {
        start();
        platform.take();
    }
    std::filesystem::path savePath() const { return std::filesystem::path(dataDir) / kSaveFile; }
    // Speaks only for the interval that r covers: a write made before the previous take() is not
    // in it.
    bool wroteSave(const Recorded& r) const {
        return std::count(r.files.begin(), r.files.end(), std::string(kSaveFile)) > 0;
    }
    /// The lines "valido il file dat" and the two ids that follow it, if logged.
    std::vector<std::string> bindingLines(const Recorded& r) const {
        auto it = std::find(r.log.begin(), r.log.end(), "valido il file dat");
        if (it == r.log.end()) return {};
        std::vector<std::string> out(it, std::min(it + 3, r.log.end()));
        return out;
    }
    // Goes around platform.disk, so the bytes land exactly as given, without header or seal.
    // Truncating drops what an earlier case left in the file.
    void writeRaw(const std::string& bytes) {
        std::ofstream out(savePath(), std::ios::binary | std::ios::trunc);
        out << bytes;
    }
};

TEST_F(SaveTest, FirstLaunchKeepsDefaultsAndWritesNothing) {
    g().bestscore = 55;
    g().position = std::string("7");
    g().music = 1;
    g().audio = 1;
    // An entry in the table shows that a load empties it even when there is no file to read.
    world->highScores().add("highscore", 55);
    loadData();
    Recorded r = platform.take();
    EXPECT_EQ(g().bestscore, 0);
    EXPECT_FALSE(isText(g().position));
    EXPECT_EQ(asNumber(g().position), kNoRank);
    EXPECT_EQ(g().music, 1);
    EXPECT_EQ(g().audio, 1);
    EXPECT_EQ(world->highScores().size(), 0u);
    EXPECT_FALSE(wroteSave(r));
    EXPECT_FALSE(std::filesystem::exists(savePath()));
    EXPECT_TRUE(bindingLines(r).empty());

    saveData();  // the first save creates the file
    EXPECT_TRUE(wroteSave(platform.take()));
    EXPECT_TRUE(std::filesystem::exists(savePath()));
}

TEST_F(SaveTest, DeviceBinding) {
    struct Case {
        const char* name;
        // An absent id and a differing id are separate cases: absent keeps the stored score and
        // rank, differing resets both.
        std::optional<std::string> stored;  ///< "deviceid" in the file, or absent
        std::string current;                ///< the current `deviceid`
        double bestscore;                   ///< after loadData
        bool keepsRank;                     ///< the stored rank "12" is taken
        bool rewritten;
        bool logsBinding;
    };
    const Case cases[] = {
        {"matching id: taken, not rewritten", std::string("dev-A"), "dev-A", 300, true, false, true},
        {"differing id: score and rank reset and written back", std::string("dev-B"), "dev-A", 0, false, true, true},
        {"absent id: taken and rewritten with the current id", std::nullopt, "dev-A", 300, true, true, false},
        {"no identity yet (empty id) differs from a stored one", std::string("dev-A"), "", 0, false, true, true},
        {"ids differing only in case differ", std::string("DEV-A"), "dev-A", 0, false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Music and audio are 0 here while the globals are set to 1 below, so a 0 after the load
        // can only have come from the file.
        KVMap file{{"hiscore", 300.0}, {"position", std::string("12")}, {"music", 0.0}, {"audio", 0.0}};
        // Without a stored id the file has four keys, so the five counted after the load prove
        // that the rewrite added deviceid.
        if (c.stored) file["deviceid"] = *c.stored;
        ASSERT_TRUE(platform.disk.save(kSaveFile, file));
        g().deviceid = c.current;
        g().music = 1;
        g().audio = 1;
        // This entry must be gone in every case, also where the stored score of 300 is accepted.
        world->highScores().add("highscore", 999);
        platform.take();

        loadData();
        Recorded r = platform.take();

        EXPECT_EQ(g().bestscore, c.bestscore);
        if (c.keepsRank) {
            ASSERT_TRUE(isText(g().position));
            EXPECT_EQ(asText(g().position), "12");
        } else {
            EXPECT_FALSE(isText(g().position));
            EXPECT_EQ(asNumber(g().position), kNoRank);
        }
        EXPECT_EQ(g().music, 0) << "the stored settings survive the binding";
        EXPECT_EQ(g().audio, 0);
        EXPECT_EQ(world->highScores().size(), 0u);
        EXPECT_EQ(wroteSave(r), c.rewritten);
        if (c.logsBinding) {
            EXPECT_EQ(bindingLines(r), (std::vector<std::string>{"valido il file dat", *c.stored, c.current}));
        } else {
            EXPECT_TRUE(bindingLines(r).empty());
        }

        auto back = platform.disk.load(kSaveFile);
        ASSERT_TRUE(back.has_value());
        EXPECT_EQ(back->size(), 5u) << "a rewrite holds all five keys";
        if (c.rewritten) {
            EXPECT_EQ(asText(back->at("deviceid")), c.current);
            EXPECT_EQ(asNumber(back->at("hiscore")), c.bestscore);
            // Compares kind as well as content: the text "12" where the rank was kept, the number
            // kNoRank where it was reset.
            EXPECT_EQ(back->at("position"), g().position);
            EXPECT_EQ(asNumber(back->at("music")), 0);
            EXPECT_EQ(asNumber(back->at("audio")), 0);
        }
        // The case without a stored id ends here. For a differing id the reload matters most: the
        // rewrite stored the current id, so the reset happens once and the file is not written at
        // each load.
        if (!c.stored) continue;
        // A second load after the rewrite finds matching ids and keeps what was written.
        loadData();
        Recorded again = platform.take();
        EXPECT_FALSE(wroteSave(again));
        EXPECT_EQ(g().bestscore, c.bestscore);
    }
}

TEST_F(SaveTest, MissingKeysLeaveTheirFields) {
    // Absent keys are not all treated alike: without hiscore the best score falls from 40 to 0,
    // and without position the rank is kNoRank, while the missing audio leaves the setting at 1.
    // The id matches, so none of this comes from the binding.
    ASSERT_TRUE(platform.disk.save(kSaveFile, KVMap{{"deviceid", std::string("dev-A")}, {"music", 0.0}}));
    g().deviceid = "dev-A";
    g().bestscore = 40;
    g().music = 1;
    g().audio = 1;
    platform.take();
    loadData();
    EXPECT_EQ(g().bestscore, 0);
    EXPECT_EQ(asNumber(g().position), kNoRank);
    EXPECT_EQ(g().music, 0);
    EXPECT_EQ(g().audio, 1) << "an absent key keeps the current setting";
    EXPECT_FALSE(wroteSave(platform.take()));
}

TEST_F(SaveTest, RankKeptAsNumberOrText) {
    struct Case {
        const char* name;
        Value position;
    };
    // The third case has the same digits as kNoRank but is text. A save or load that turned digits
    // into numbers would pass the first and last cases and fail on this one.
    const Case cases[] = {
        {"no rank known: the number", kNoRank},
        {"a rank the service sent as text", std::string("12")},
        {"text that looks like the default stays text", std::string("999999")},
        {"a plain number rank", 3.0},
    };
    // The id stays the same between save and load, so the reset for a differing id cannot replace
    // the position under test.
    g().deviceid = "dev-A";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g().position = c.position;
        g().bestscore = 120;
        saveData();
        auto stored = platform.disk.load(kSaveFile);
        ASSERT_TRUE(stored.has_value());
        // Looking at the file before loading tells a fault in saveData from one in loadData.
        EXPECT_EQ(stored->at("position"), c.position) << "written as it was set";

        // Neither kind nor content matches any case, so the position checked below must have been
        // read from the file.
        g().position = std::string("junk");
        loadData();
        EXPECT_EQ(isText(g().position), isText(c.position));
        EXPECT_EQ(g().position, c.position);
        EXPECT_EQ(g().bestscore, 120);
    }
}

TEST_F(SaveTest, UnreadableFileCountsAsMissingAndTheNextSaveReplacesIt) {
    struct Case {
        const char* name;
        std::string bytes;
    };
    // The cases fail at different depths: no bytes at all, bytes without the header, and the five
    // header characters followed by 80 filler bytes, which get as far as the seal.
    const Case cases[] = {
        {"empty file", ""},
        {"plain text", "{\"hiscore\": 5000}"},
        {"right header, broken seal", std::string("GVKV1") + std::string(80, '\x5a')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeRaw(c.bytes);
        g().deviceid = "dev-A";
        g().bestscore = 77;
        // Music and audio differ, so a load that set both to one common default would fail on one
        // of them.
        g().music = 0;
        g().audio = 1;
        platform.take();

        loadData();
        Recorded r = platform.take();
        EXPECT_EQ(g().bestscore, 0);
        EXPECT_EQ(asNumber(g().position), kNoRank);
        EXPECT_EQ(g().music, 0) << "settings keep their current values, as on a first launch";
        EXPECT_EQ(g().audio, 1);
        EXPECT_FALSE(wroteSave(r)) << "loading alone does not touch the broken file";
        EXPECT_TRUE(bindingLines(r).empty());

        g().bestscore = 250;
        saveData();
        EXPECT_TRUE(wroteSave(platform.take()));
        auto back = platform.disk.load(kSaveFile);
        ASSERT_TRUE(back.has_value()) << "the save replaced the unreadable file";
        EXPECT_EQ(asNumber(back->at("hiscore")), 250);
        // Cleared so that the 250 below has to come from the replaced file, not from memory.
        g().bestscore = 0;
        loadData();
        EXPECT_EQ(g().bestscore, 250);
    }
}

TEST_F(SaveTest, RoomStartLoadsTheFile) {
    g().deviceid = "dev-A";
    g().bestscore = 640;
    g().position = std::string("4");
    g().music = 0;
    saveData();
    g().bestscore = 0;
    g().position = kNoRank;
    // Memory says music on while the file says off. A room that started its music before loading
    // the file would be caught by the sound check at the end.
    g().music = 1;
    world->restartRoom();
    frames(1);
    EXPECT_EQ(g().bestscore, 640);
    EXPECT_EQ(asText(g().position), "4");
    EXPECT_EQ(g().music, 0);
    for (const auto& s : platform.take().sounds) EXPECT_NE(s.cue, "sndBackground") << "music 0 in the file: no music";
}

// Seals a best score of 777, damages the key, restarts the room and plays to a game over. What
// happens next depends on the key: if a new one can be had, the old file is moved aside and a new
// one written; if not, the old file stays untouched and nothing is saved.
TEST_F(SaveTest, ABrokenDataDirectoryNeverCostsTheSealedBestScore) {
    namespace fs = std::filesystem;
    const fs::path key = fs::path(dataDir) / ".gravanta.key";
    struct Case {
        const char* name;
        void (*breakKey)(const fs::path&);
        bool keyReadable;  ///< a new key can be had this launch
    };
    // The second case puts a directory where the key file was, so the path exists but cannot be
    // read as a file.
    const Case cases[] = {
        {"key deleted: the file no longer verifies", [](const fs::path& k) { fs::remove(k); }, true},
        {"key there but unreadable", [](const fs::path& k) { fs::remove(k); fs::create_directory(k); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the directory or the set-aside file that the previous case left, either of which
        // would change this case's result.
        fs::remove_all(dataDir);
        fs::create_directories(dataDir);
        platform.disk.setDir(dataDir);
        g().deviceid = "dev-A";
        g().bestscore = 777;
        saveData();
        std::ifstream in(savePath(), std::ios::binary);
        // The raw bytes are kept because, once the key is broken, only a byte comparison can show
        // that the sealed file survived.
        const std::string sealed{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        c.breakKey(key);
        platform.disk.setDir(dataDir);  // the next launch
        platform.take();
        world->restartRoom();
        frames(1);
        EXPECT_EQ(g().bestscore, 0) << "defaults";
        // 5 beats the best score of 0 that the failed load left, so saveScore has a new best to
        // store. This is the moment when 777 could be overwritten by 5.
        g().score = 5;
        saveScore();  // the first game over
        Recorded r = platform.take();
        // The exact name is expected, so a change to the suffix must be made here too.
        const fs::path aside = savePath().string() + ".unreadable-2014-05-23";
        if (c.keyReadable) {
            std::ifstream a(aside, std::ios::binary);
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(a), std::istreambuf_iterator<char>()), sealed)
                << "the sealed 777 is kept aside, whole";
            EXPECT_TRUE(wroteSave(r)) << "then saves go on normally";
            EXPECT_EQ(asNumber(platform.disk.load(kSaveFile)->at("hiscore")), 5);
            EXPECT_TRUE(r.messages.empty());
        } else {
            EXPECT_FALSE(fs::exists(aside));
            EXPECT_FALSE(wroteSave(r));
            std::ifstream f(savePath(), std::ios::binary);
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()), sealed);
            EXPECT_TRUE(fs::is_directory(key)) << "the key is not replaced";
            // The record spans the room restart and the save, so one message has to cover both.
            EXPECT_EQ(r.messages.size(), 1u) << "the player is told once";
        }
    }
}

}  // namespace
}  // namespace gv::test
