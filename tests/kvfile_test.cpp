// tests/kvfile_test.cpp: protected files fail safe: what cannot be read is
// refused before it is read, moved aside rather than overwritten, and an
// existing key is never replaced.
#include "engine/kvfile.hpp"
#include "tests/fixture.hpp"
#include "tests/temp_dir.hpp"
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <csignal>
#include <map>
#include <vector>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace gv {
namespace {

namespace fs = std::filesystem;
using test::GameFixture;
using test::bytesOf;

/// Lines of the debug console that mention `what`.
int linesAbout(const std::vector<std::string>& log, const std::string& what) {
    int n = 0;
    for (const auto& l : log) n += l.find(what) != std::string::npos;
    return n;
}

class KvFile : public GameFixture {
protected:
    void SetUp() override { start(); }
    fs::path at(const std::string& name) const { return fs::path(dataDir) / name; }
    /// A new launch on the same working directory.
    void relaunch() {
        logFrom = platform.recorded().log.size();
        messagesFrom = platform.recorded().messages.size();
        setDataDir(dataDir);
    }
    /// Debug lines and message boxes since the last launch.
    std::vector<std::string> log() const { return {platform.recorded().log.begin() + logFrom, platform.recorded().log.end()}; }
    size_t messages() const { return platform.recorded().messages.size() - messagesFrom; }
    size_t logFrom = 0, messagesFrom = 0;
};

/// Ways a protected file's name can hold something that is not a save.
struct Bad {
    const char* name;
    void (*make)(const fs::path&);
};
const Bad kBadEntries[] = {
    {"a directory", [](const fs::path& p) { fs::create_directory(p); std::ofstream(p / "inside") << "x"; }},
    {"a FIFO, which would block a reader for good", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }},
    {"a file larger than any save (sparse, 1 GiB)", [](const fs::path& p) { std::ofstream(p) << "x"; fs::resize_file(p, 1ull << 30); }},
    {"one byte over the cap", [](const fs::path& p) { std::ofstream(p) << std::string(kKvMaxBytes + 1, 'G'); }},
    {"a link that loops, so it cannot be opened", [](const fs::path& p) { fs::create_symlink(p.filename(), p); }},
    {"plain text", [](const fs::path& p) { std::ofstream(p) << "plain text"; }},
};

TEST_F(KvFile, WhatCannotBeReadIsRefusedAndMovedAsideOnceThenSavesGoOn) {
    for (const Bad& c : kBadEntries) {
        SCOPED_TRACE(c.name);
        relaunch();
        const std::string name = "bad.dat";
        std::error_code ec;
        fs::remove_all(at(name), ec);
        for (auto& e : fs::directory_iterator(dataDir))
            if (e.path().filename().string().rfind(name + ".unreadable", 0) == 0) fs::remove_all(e.path(), ec);
        c.make(at(name));
        auto t0 = std::chrono::steady_clock::now();
        EXPECT_FALSE(kvLoad(name));
        EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(1)) << "refused before it is read";
        EXPECT_EQ(linesAbout(log(), "file " + name), 1);
        const fs::path aside = at(name + ".unreadable-2014-05-23");
        EXPECT_TRUE(fs::exists(fs::symlink_status(aside))) << "moved aside under the day's name";
        EXPECT_FALSE(fs::exists(fs::symlink_status(at(name))));
        // then defaults and normal saves
        KVMap m{{"hiscore", 5.0}};
        ASSERT_TRUE(kvSave(name, m));
        EXPECT_EQ(kvLoad(name), m);
        EXPECT_EQ(linesAbout(log(), "file " + name), 1);
    }
}

TEST_F(KvFile, AFileThatDoesNotVerifyIsKeptAsideWithItsBytesAndASecondMoveTakesANewName) {
    ASSERT_TRUE(kvSave("s.dat", KVMap{{"hiscore", 777.0}}));
    const std::string sealed = bytesOf(at("s.dat"));
    // the key is lost: the file can no longer be verified
    fs::remove(at(".gravanta.key"));
    relaunch();
    EXPECT_FALSE(kvLoad("s.dat"));
    EXPECT_EQ(bytesOf(at("s.dat.unreadable-2014-05-23")), sealed);
    ASSERT_TRUE(kvSave("s.dat", KVMap{{"hiscore", 5.0}}));
    // damaged again the same day: the first copy stays as it was
    std::ofstream(at("s.dat"), std::ios::trunc) << "junk";
    EXPECT_FALSE(kvLoad("s.dat"));
    EXPECT_EQ(bytesOf(at("s.dat.unreadable-2014-05-23")), sealed);
    EXPECT_EQ(bytesOf(at("s.dat.unreadable-2014-05-23-2")), "junk");
}

/// Ways an existing key can fail to be read.
const Bad kBadKeys[] = {
    {"a directory", [](const fs::path& p) { fs::create_directory(p); }},
    {"a FIFO", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }},
    {"damaged: the wrong length", [](const fs::path& p) { std::ofstream(p) << "short"; }},
    {"too large", [](const fs::path& p) { std::ofstream(p) << "x"; fs::resize_file(p, 1ull << 30); }},
    {"a link that loops", [](const fs::path& p) { fs::create_symlink(p.filename(), p); }},
};

TEST_F(KvFile, AnExistingKeyThatCannotBeReadIsNeverReplacedAndNothingIsWrittenThatLaunch) {
    ASSERT_TRUE(kvSave("s.dat", KVMap{{"hiscore", 777.0}}));
    ASSERT_TRUE(kvSave("other.dat", KVMap{{"user", std::string("a")}}));
    const fs::path key = at(".gravanta.key");
    const std::string goodKey = bytesOf(key), sealed = bytesOf(at("s.dat"));
    for (const Bad& c : kBadKeys) {
        SCOPED_TRACE(c.name);
        fs::remove_all(key);
        c.make(key);
        const auto keyType = fs::symlink_status(key).type();
        relaunch();
        auto t0 = std::chrono::steady_clock::now();
        EXPECT_FALSE(kvLoad("s.dat"));
        EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(1));
        EXPECT_TRUE(kvExists("s.dat")) << "not moved aside: it may be fine";
        EXPECT_FALSE(kvSave("s.dat", KVMap{{"hiscore", 5.0}}));
        EXPECT_FALSE(kvSave("new.dat", KVMap{{"hiscore", 5.0}}));
        EXPECT_FALSE(kvLoad("other.dat"));
        kvRemove("other.dat");
        EXPECT_FALSE(kvWritable());
        EXPECT_EQ(bytesOf(at("s.dat")), sealed);
        EXPECT_TRUE(kvExists("other.dat"));
        EXPECT_FALSE(kvExists("new.dat"));
        EXPECT_EQ(fs::symlink_status(key).type(), keyType) << "the key stays as it was";
        // said once: one log line and one message box
        EXPECT_EQ(linesAbout(log(), ".gravanta.key"), 1);
        EXPECT_EQ(log().size(), 1u);
        EXPECT_EQ(messages(), 1u);
    }
    // with the key back, the next launch reads everything as before
    fs::remove_all(key);
    { std::ofstream(key, std::ios::binary) << goodKey; }
    relaunch();
    EXPECT_EQ(kvLoad("s.dat"), (KVMap{{"hiscore", 777.0}}));
    EXPECT_TRUE(kvWritable());
    EXPECT_EQ(messages(), 0u);
}

TEST_F(KvFile, ASaveOverAFifoLeftAtTheTemporaryNameNeitherBlocksNorFails) {
    ASSERT_EQ(::mkfifo(at("f.dat.tmp").c_str(), 0600), 0);
    EXPECT_TRUE(kvSave("f.dat", KVMap{{"hiscore", 1.0}}));
    EXPECT_EQ(kvLoad("f.dat"), (KVMap{{"hiscore", 1.0}}));
}

/// While it lives, no file of this process may grow past `bytes`: a full disk, as seen by a
/// writer, even as root (for whom permissions block nothing).
struct DiskFullAfter {
    rlimit old{};
    void (*oldHandler)(int);
    explicit DiskFullAfter(rlim_t bytes) {
        oldHandler = std::signal(SIGXFSZ, SIG_IGN);  // the write fails with EFBIG instead
        getrlimit(RLIMIT_FSIZE, &old);
        rlimit lim = old;
        lim.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &lim);
    }
    ~DiskFullAfter() {
        setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, oldHandler);
    }
};

TEST_F(KvFile, NoFileIsWrittenThatItsReaderWouldRefuseAndTheOldOneStays) {
    const KVMap old{{"position", std::string("12")}};
    ASSERT_TRUE(kvSave("g.dat", old));
    relaunch();
    // the sealed file carries a header, a nonce and a tag besides the text: this one just fits
    const std::string fits(kKvMaxBytes - 128, '7');
    for (const auto& [text, written] : std::vector<std::pair<std::string, bool>>{
             {std::string(kKvMaxBytes, '9'), false}, {std::string(300000, '9'), false}, {fits, true}}) {
        SCOPED_TRACE(text.size());
        EXPECT_EQ(kvSave("g.dat", KVMap{{"position", text}}), written);
        EXPECT_LE(fs::file_size(at("g.dat")), kKvMaxBytes);
        const KVMap expected = written ? KVMap{{"position", text}} : old;
        EXPECT_EQ(kvLoad("g.dat"), expected) << "never moved aside";
        if (written) ASSERT_TRUE(kvSave("g.dat", old));
    }
    EXPECT_EQ(messages(), 1u) << "the player is told once, not at every refused save";
}

TEST_F(KvFile, AFullDiskKeepsTheOldFileAndTellsThePlayerOnce) {
    const KVMap old{{"hiscore", 5.0}};
    ASSERT_TRUE(kvSave("s.dat", old));
    relaunch();
    {
        DiskFullAfter full(16);
        EXPECT_FALSE(kvSave("s.dat", KVMap{{"hiscore", 9.0}}));
        EXPECT_FALSE(kvSave("s.dat", KVMap{{"hiscore", 10.0}}));
        EXPECT_FALSE(kvSave("new.dat", KVMap{{"hiscore", 10.0}}));
    }
    EXPECT_EQ(kvLoad("s.dat"), old);
    EXPECT_FALSE(kvExists("new.dat"));
    ASSERT_EQ(messages(), 1u);
    EXPECT_NE(platform.recorded().messages.back().find("could not be saved"), std::string::npos);
    for (const auto& e : fs::directory_iterator(dataDir))
        EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << "no temporary file is left: " << e.path();
    EXPECT_TRUE(kvSave("s.dat", KVMap{{"hiscore", 11.0}})) << "with room again saves go on";
    relaunch();
    {
        DiskFullAfter full(16);
        EXPECT_FALSE(kvSave("s.dat", old));
    }
    EXPECT_EQ(messages(), 1u) << "told again in the next launch";
}

TEST_F(KvFile, AKeyRemovedWhileTheGameRunsIsPutBackByTheNextSave) {
    ASSERT_TRUE(kvSave("s.dat", KVMap{{"hiscore", 5.0}}));
    const std::string key = bytesOf(at(".gravanta.key"));
    fs::remove(at(".gravanta.key"));
    ASSERT_TRUE(kvSave("s.dat", KVMap{{"hiscore", 6.0}}));
    EXPECT_EQ(bytesOf(at(".gravanta.key")), key);
    relaunch();
    EXPECT_EQ(kvLoad("s.dat"), (KVMap{{"hiscore", 6.0}}));
    // a different key in its place (made by another launch) opens nothing this launch seals
    { std::ofstream(at(".gravanta.key"), std::ios::binary) << std::string(key.size(), 'k'); }
    EXPECT_FALSE(kvSave("s.dat", KVMap{{"hiscore", 7.0}}));
    EXPECT_EQ(bytesOf(at(".gravanta.key")), std::string(key.size(), 'k'));
    EXPECT_EQ(messages(), 1u);
}

TEST_F(KvFile, TwoFirstLaunchesAtOnceLeaveFilesTheKeyOpens) {
    // Each trial: two processes on a new directory, let go together, each making the key and
    // writing both files; then a third launch must read both, with nothing moved aside. Without
    // the lock about one trial in ten went wrong; scripts/launch-race runs hundreds of real
    // launches the same way.
    constexpr int kTrials = 50;
    int bad = 0;
    for (int trial = 0; trial < kTrials; ++trial) {
        const fs::path dir = fs::path(dataDir) / ("race" + std::to_string(trial));
        fs::create_directory(dir);
        int gate[2];
        ASSERT_EQ(::pipe(gate), 0);
        pid_t kids[2];
        for (pid_t& kid : kids) {
            kid = ::fork();
            ASSERT_GE(kid, 0);
            if (kid == 0) {
                ::close(gate[1]);
                char c;
                (void)!::read(gate[0], &c, 1);  // returns when the parent closes its end
                setDataDir(dir.string());
                const bool ok = kvSave("gravsave.dat", KVMap{{"hiscore", double(::getpid())}}) &&
                                kvSave("zul.dat", KVMap{{"username", std::string("guest")}});
                ::_exit(ok ? 0 : 1);
            }
        }
        ::close(gate[0]);
        ::close(gate[1]);
        for (pid_t kid : kids) {
            int st = 0;
            ::waitpid(kid, &st, 0);
            EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0);
        }
        setDataDir(dir.string());
        const bool readable = kvLoad("gravsave.dat") && kvLoad("zul.dat");
        int entries = 0;
        for (const auto& e : fs::directory_iterator(dir)) {
            (void)e;
            ++entries;
        }
        bad += !readable || entries != 3;
    }
    EXPECT_EQ(bad, 0) << "of " << kTrials << " trials";
    setDataDir(dataDir);
}

TEST_F(KvFile, InspectingMovesNothingAndMakesNoKey) {
    // Game start wrote the new guest's account file, and with it the key: start from none.
    fs::remove(at(".gravanta.key"));
    fs::remove(at("zul.dat"));
    relaunch();
    std::ofstream(at("junk.dat")) << "plain text";
    EXPECT_FALSE(kvInspect("junk.dat"));
    EXPECT_TRUE(kvExists("junk.dat"));
    EXPECT_FALSE(fs::exists(at(".gravanta.key")));
}

/// A stand-in for the files: answers from a map of its own and turns unwritable on the read of
/// "locks.dat", as a disk store does on finding a key it cannot read.
class MapStore final : public KvStore {
public:
    std::map<std::string, KVMap> files;
    bool canWrite = true;
    std::vector<std::string> calls;
    std::optional<KVMap> load(const std::string& name) override {
        calls.push_back("load " + name);
        if (name == "locks.dat") canWrite = false;
        auto it = files.find(name);
        return it == files.end() ? std::nullopt : std::optional<KVMap>(it->second);
    }
    std::optional<KVMap> inspect(const std::string& name) override {
        calls.push_back("inspect " + name);
        auto it = files.find(name);
        return it == files.end() ? std::nullopt : std::optional<KVMap>(it->second);
    }
    bool save(const std::string& name, const KVMap& map) override {
        calls.push_back("save " + name);
        if (!canWrite) return false;
        files[name] = map;
        return true;
    }
    bool exists(const std::string& name) override { return files.count(name) > 0; }
    bool writable() override { return canWrite; }
    void remove(const std::string& name) override { calls.push_back("remove " + name); files.erase(name); }
};

TEST_F(KvFile, AStoreInFrontOfTheFilesTakesEveryCallAndTheHooksFireAsForTheDisk) {
    ASSERT_TRUE(kvSave("real.dat", KVMap{{"hiscore", 7.0}}));
    MapStore stand;
    stand.files["real.dat"] = KVMap{{"hiscore", 99.0}};
    setKvStore(&stand);
    struct Back { ~Back() { setKvStore(nullptr); } } back;
    relaunch();
    const size_t filesFrom = platform.recorded().files.size();
    EXPECT_EQ(kvLoad("real.dat"), (KVMap{{"hiscore", 99.0}})) << "the stand-in's answer, not the disk's";
    EXPECT_TRUE(kvExists("real.dat"));
    EXPECT_FALSE(kvExists("zul.dat")) << "the disk has it, the stand-in not";
    EXPECT_TRUE(kvSave("new.dat", KVMap{{"n", 1.0}}));
    EXPECT_EQ(std::vector<std::string>(platform.recorded().files.begin() + filesFrom, platform.recorded().files.end()),
              std::vector<std::string>{"new.dat"}) << "a write the store took is told as one to the disk";
    EXPECT_FALSE(fs::exists(at("new.dat"))) << "nothing reached the working directory";
    EXPECT_EQ(messages(), 0u);
    EXPECT_FALSE(kvLoad("locks.dat"));
    EXPECT_EQ(messages(), 1u) << "turning unwritable during a call tells the player once";
    EXPECT_FALSE(kvWritable());
    EXPECT_FALSE(kvSave("new.dat", KVMap{}));
    EXPECT_FALSE(kvLoad("locks.dat"));
    EXPECT_EQ(messages(), 1u);
    kvRemove("real.dat");
    EXPECT_EQ(kvDisk().inspect("real.dat"), (KVMap{{"hiscore", 7.0}})) << "the disk itself, past the stand-in";
    setKvStore(nullptr);
    EXPECT_EQ(kvLoad("real.dat"), (KVMap{{"hiscore", 7.0}}));
    EXPECT_EQ(stand.calls, (std::vector<std::string>{"load real.dat", "save new.dat", "load locks.dat", "save new.dat",
                                                     "load locks.dat", "remove real.dat"}));
}

}  // namespace
}  // namespace gv
