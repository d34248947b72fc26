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
        platform.disk.setDir(dataDir);
        world->files().newLaunch();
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
        EXPECT_FALSE(world->files().load(name));
        EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(1)) << "refused before it is read";
        EXPECT_EQ(linesAbout(log(), "file " + name), 1);
        const fs::path aside = at(name + ".unreadable-2014-05-23");
        EXPECT_TRUE(fs::exists(fs::symlink_status(aside))) << "moved aside under the day's name";
        EXPECT_FALSE(fs::exists(fs::symlink_status(at(name))));
        // then defaults and normal saves
        KVMap m{{"hiscore", 5.0}};
        ASSERT_TRUE(world->files().save(name, m));
        EXPECT_EQ(world->files().load(name), m);
        EXPECT_EQ(linesAbout(log(), "file " + name), 1);
    }
}

TEST_F(KvFile, AFileThatDoesNotVerifyIsKeptAsideWithItsBytesAndASecondMoveTakesANewName) {
    ASSERT_TRUE(world->files().save("s.dat", KVMap{{"hiscore", 777.0}}));
    const std::string sealed = bytesOf(at("s.dat"));
    // the key is lost: the file can no longer be verified
    fs::remove(at(".gravanta.key"));
    relaunch();
    EXPECT_FALSE(world->files().load("s.dat"));
    EXPECT_EQ(bytesOf(at("s.dat.unreadable-2014-05-23")), sealed);
    ASSERT_TRUE(world->files().save("s.dat", KVMap{{"hiscore", 5.0}}));
    // damaged again the same day: the first copy stays as it was
    std::ofstream(at("s.dat"), std::ios::trunc) << "junk";
    EXPECT_FALSE(world->files().load("s.dat"));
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
    ASSERT_TRUE(world->files().save("s.dat", KVMap{{"hiscore", 777.0}}));
    ASSERT_TRUE(world->files().save("other.dat", KVMap{{"user", std::string("a")}}));
    const fs::path key = at(".gravanta.key");
    const std::string goodKey = bytesOf(key), sealed = bytesOf(at("s.dat"));
    for (const Bad& c : kBadKeys) {
        SCOPED_TRACE(c.name);
        fs::remove_all(key);
        c.make(key);
        const auto keyType = fs::symlink_status(key).type();
        relaunch();
        auto t0 = std::chrono::steady_clock::now();
        EXPECT_FALSE(world->files().load("s.dat"));
        EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(1));
        EXPECT_TRUE(world->files().exists("s.dat")) << "not moved aside: it may be fine";
        EXPECT_FALSE(world->files().save("s.dat", KVMap{{"hiscore", 5.0}}));
        EXPECT_FALSE(world->files().save("new.dat", KVMap{{"hiscore", 5.0}}));
        EXPECT_FALSE(world->files().load("other.dat"));
        world->files().remove("other.dat");
        EXPECT_FALSE(world->files().writable());
        EXPECT_EQ(bytesOf(at("s.dat")), sealed);
        EXPECT_TRUE(world->files().exists("other.dat"));
        EXPECT_FALSE(world->files().exists("new.dat"));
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
    EXPECT_EQ(world->files().load("s.dat"), (KVMap{{"hiscore", 777.0}}));
    EXPECT_TRUE(world->files().writable());
    EXPECT_EQ(messages(), 0u);
}

TEST_F(KvFile, ASaveOverAFifoLeftAtTheTemporaryNameNeitherBlocksNorFails) {
    ASSERT_EQ(::mkfifo(at("f.dat.tmp").c_str(), 0600), 0);
    EXPECT_TRUE(world->files().save("f.dat", KVMap{{"hiscore", 1.0}}));
    EXPECT_EQ(world->files().load("f.dat"), (KVMap{{"hiscore", 1.0}}));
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
    ASSERT_TRUE(world->files().save("g.dat", old));
    relaunch();
    // the sealed file carries a header, a nonce and a tag besides the text: this one just fits
    const std::string fits(kKvMaxBytes - 128, '7');
    for (const auto& [text, written] : std::vector<std::pair<std::string, bool>>{
             {std::string(kKvMaxBytes, '9'), false}, {std::string(300000, '9'), false}, {fits, true}}) {
        SCOPED_TRACE(text.size());
        EXPECT_EQ(world->files().save("g.dat", KVMap{{"position", text}}), written);
        EXPECT_LE(fs::file_size(at("g.dat")), kKvMaxBytes);
        const KVMap expected = written ? KVMap{{"position", text}} : old;
        EXPECT_EQ(world->files().load("g.dat"), expected) << "never moved aside";
        if (written) ASSERT_TRUE(world->files().save("g.dat", old));
    }
    EXPECT_EQ(messages(), 1u) << "the player is told once, not at every refused save";
}

TEST_F(KvFile, AFullDiskKeepsTheOldFileAndTellsThePlayerOnce) {
    const KVMap old{{"hiscore", 5.0}};
    ASSERT_TRUE(world->files().save("s.dat", old));
    relaunch();
    {
        DiskFullAfter full(16);
        EXPECT_FALSE(world->files().save("s.dat", KVMap{{"hiscore", 9.0}}));
        EXPECT_FALSE(world->files().save("s.dat", KVMap{{"hiscore", 10.0}}));
        EXPECT_FALSE(world->files().save("new.dat", KVMap{{"hiscore", 10.0}}));
    }
    EXPECT_EQ(world->files().load("s.dat"), old);
    EXPECT_FALSE(world->files().exists("new.dat"));
    ASSERT_EQ(messages(), 1u);
    EXPECT_NE(platform.recorded().messages.back().find("could not be saved"), std::string::npos);
    for (const auto& e : fs::directory_iterator(dataDir))
        EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << "no temporary file is left: " << e.path();
    EXPECT_TRUE(world->files().save("s.dat", KVMap{{"hiscore", 11.0}})) << "with room again saves go on";
    relaunch();
    {
        DiskFullAfter full(16);
        EXPECT_FALSE(world->files().save("s.dat", old));
    }
    EXPECT_EQ(messages(), 1u) << "told again in the next launch";
}

TEST_F(KvFile, AKeyRemovedWhileTheGameRunsIsPutBackByTheNextSave) {
    ASSERT_TRUE(world->files().save("s.dat", KVMap{{"hiscore", 5.0}}));
    const std::string key = bytesOf(at(".gravanta.key"));
    fs::remove(at(".gravanta.key"));
    ASSERT_TRUE(world->files().save("s.dat", KVMap{{"hiscore", 6.0}}));
    EXPECT_EQ(bytesOf(at(".gravanta.key")), key);
    relaunch();
    EXPECT_EQ(world->files().load("s.dat"), (KVMap{{"hiscore", 6.0}}));
    // a different key in its place (made by another launch) opens nothing this launch seals
    { std::ofstream(at(".gravanta.key"), std::ios::binary) << std::string(key.size(), 'k'); }
    EXPECT_FALSE(world->files().save("s.dat", KVMap{{"hiscore", 7.0}}));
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
                KvDisk launch(dir.string());
                const bool ok = launch.save("gravsave.dat", KVMap{{"hiscore", double(::getpid())}}) &&
                                launch.save("zul.dat", KVMap{{"username", std::string("guest")}});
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
        KvDisk third(dir.string());
        const bool readable = third.load("gravsave.dat") && third.load("zul.dat");
        int entries = 0;
        for (const auto& e : fs::directory_iterator(dir)) {
            (void)e;
            ++entries;
        }
        bad += !readable || entries != 3;
    }
    EXPECT_EQ(bad, 0) << "of " << kTrials << " trials";
}

TEST_F(KvFile, InspectingMovesNothingAndMakesNoKey) {
    // Game start wrote the new guest's account file, and with it the key: start from none.
    fs::remove(at(".gravanta.key"));
    fs::remove(at("zul.dat"));
    relaunch();
    std::ofstream(at("junk.dat")) << "plain text";
    EXPECT_FALSE(world->files().inspect("junk.dat"));
    EXPECT_TRUE(world->files().exists("junk.dat"));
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

TEST_F(KvFile, TheGamesFilesOverAStandInTakeEveryCallAndTellWritesAndALockAsForTheDisk) {
    ASSERT_TRUE(world->files().save("real.dat", KVMap{{"hiscore", 7.0}}));
    MapStore stand;
    stand.files["real.dat"] = KVMap{{"hiscore", 99.0}};
    KvFiles files(stand);
    std::vector<std::string> written, alerts;
    files.onWrite = [&](const std::string& name) { written.push_back(name); };
    files.onAlert = [&](const std::string& text) { alerts.push_back(text); };
    EXPECT_EQ(files.load("real.dat"), (KVMap{{"hiscore", 99.0}})) << "the stand-in's answer, not the disk's";
    EXPECT_TRUE(files.exists("real.dat"));
    EXPECT_FALSE(files.exists("zul.dat")) << "the disk has it, the stand-in not";
    EXPECT_TRUE(files.save("new.dat", KVMap{{"n", 1.0}}));
    EXPECT_EQ(written, std::vector<std::string>{"new.dat"}) << "a write the store took is told as one to the disk";
    EXPECT_FALSE(fs::exists(at("new.dat"))) << "nothing reached the working directory";
    EXPECT_TRUE(alerts.empty());
    EXPECT_FALSE(files.load("locks.dat"));
    EXPECT_EQ(alerts.size(), 1u) << "turning unwritable during a call tells the player once";
    EXPECT_FALSE(files.writable());
    EXPECT_FALSE(files.save("new.dat", KVMap{}));
    EXPECT_FALSE(files.load("locks.dat"));
    EXPECT_EQ(alerts.size(), 1u);
    EXPECT_EQ(written.size(), 1u) << "a refused write is not told";
    files.remove("real.dat");
    EXPECT_EQ(platform.disk.inspect("real.dat"), (KVMap{{"hiscore", 7.0}})) << "the disk itself, past the stand-in";
    EXPECT_EQ(stand.calls, (std::vector<std::string>{"load real.dat", "save new.dat", "load locks.dat", "save new.dat",
                                                     "load locks.dat", "remove real.dat"}));
}

/// Notes the world world() gives while its step runs.
class WorldProbe final : public Entity {
    GV_KIND(WorldProbe, Entity)
public:
    World* seen = nullptr;
    void onStep() override { seen = &gv::world(); }
};

TEST(TwoWorlds, EachKeepsItsOwnFilesKeyAndCurrentWorldInOneProcess) {
    // Two launches side by side, as Box2D's worlds may be: one with a readable key, one whose
    // key cannot be read. Neither sees the other's files, lock or frames.
    test::TempDir dirA, dirB;
    HeadlessPlatform a, b;
    a.disk.setDir(dirA.path.string());
    b.disk.setDir(dirB.path.string());
    fs::create_directory(dirB.path / ".gravanta.key");  // B's key is there but cannot be read
    World wa(a), wb(b);
    EXPECT_EQ(&World::current(), &wb) << "the last one made, between calls";
    ASSERT_TRUE(wa.files().save("mine.dat", KVMap{{"who", std::string("A")}}));
    EXPECT_FALSE(wb.files().exists("mine.dat"));
    EXPECT_FALSE(wb.files().load("mine.dat"));
    EXPECT_FALSE(wb.files().save("mine.dat", KVMap{{"who", std::string("B")}})) << "B's key cannot be read";
    EXPECT_FALSE(wb.files().writable());
    EXPECT_TRUE(wa.files().writable()) << "B's lock is B's alone";
    EXPECT_EQ(wa.files().load("mine.dat"), (KVMap{{"who", std::string("A")}}));
    EXPECT_EQ(a.take().files, std::vector<std::string>{"mine.dat"});
    EXPECT_TRUE(b.take().files.empty());

    // world() inside a world's frame is that world, whichever was made last.
    auto& pa = wa.create<WorldProbe>(0, 0);
    auto& pb = wb.create<WorldProbe>(0, 0);
    EXPECT_EQ(&pa.world(), &wa);
    EXPECT_EQ(&pb.world(), &wb);
    wa.frame();
    wb.frame();
    wa.frame();
    EXPECT_EQ(pa.seen, &wa);
    EXPECT_EQ(pb.seen, &wb);
    EXPECT_EQ(&World::current(), &wb) << "given back after each frame";
}

}  // namespace
}  // namespace gv
