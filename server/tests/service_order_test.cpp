// The protocol over a writer that holds its jobs until the test lets them run: a score read of
// a name waits for that name's reports not yet committed, and reads of other names do not.
// Handles no events.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <deque>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

#include "service/service.hpp"
#include "stores/embedded/committer.hpp"
#include "stores/embedded/standings.hpp"
#include "stores/embedded/store.hpp"

namespace gv {
namespace {

/// Queues what is submitted; release() hands it to the real committer.
class HeldWriter : public Writer {
public:
    explicit HeldWriter(Writer& inner) : inner_(inner) {}
    void submit(StoreJob job, ReplySink done) override {
        std::lock_guard lock(m_);
        held_.push_back({std::move(job), std::move(done)});
    }
    void release() {
        std::deque<std::pair<StoreJob, ReplySink>> jobs;
        {
            std::lock_guard lock(m_);
            jobs.swap(held_);
        }
        for (auto& [job, done] : jobs) done(inner_.run(std::move(job)));
    }

private:
    Writer& inner_;
    std::mutex m_;
    std::deque<std::pair<StoreJob, ReplySink>> held_;
};

class AllowAll : public Limiter {
public:
    bool allow(std::string_view) override { return true; }
};

/// A reply that may come later, from another thread.
struct Later {
    std::mutex m;
    std::optional<Reply> reply;
    Service::Done sink() {
        return [this](Reply r, std::string_view) {
            std::lock_guard lock(m);
            reply = std::move(r);
        };
    }
    std::optional<Reply> get() {
        std::lock_guard lock(m);
        return reply;
    }
};

class ServiceOrder : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/gv-service-order-XXXXXX";
        dir_ = mkdtemp(pattern);
        std::string error;
        store_ = Store::open(dir_ + "/gravanta.db", error);
        ASSERT_TRUE(store_) << error;
        committer_ = std::make_unique<Committer>(*store_);
        held_ = std::make_unique<HeldWriter>(*committer_);
        std::array<std::uint8_t, kAddressKeyBytes> key{};
        key.fill(7);
        GuestPolicy guests;
        guests.hasher = std::make_shared<const AddressHasher>(key);
        service_ = std::make_unique<Service>(*held_, standings_, credentials_, allow_, guests);
    }
    void TearDown() override {
        service_.reset();
        held_.reset();
        committer_->stop();
        committer_.reset();
        store_.reset();
        std::filesystem::remove_all(dir_);
    }

    std::string dir_;
    std::unique_ptr<Store> store_;
    std::unique_ptr<Committer> committer_;
    std::unique_ptr<HeldWriter> held_;
    Standings standings_;
    Credentials credentials_{1};
    AllowAll allow_;
    std::unique_ptr<Service> service_;
};

TEST_F(ServiceOrder, AScoreReadWaitsForTheNamesReportsAndNoOther) {
    const std::string guest = "guest261223a1g2m3s4";
    Later sent, read, other;
    service_->handle("method=sendscore&game_id=1&username=" + guest + "&token=nomad&score=500&os=6", "198.51.100.1",
                     sent.sink());
    // The same name in another case is the same player.
    service_->handle("method=getscore&game_id=1&username=GUEST261223a1g2m3s4", "198.51.100.1", read.sink());
    service_->handle("method=getscore&game_id=1&username=someone", "198.51.100.1", other.sink());
    EXPECT_FALSE(sent.get()) << "the report is held";
    EXPECT_FALSE(read.get()) << "a read of its name waits for it";
    ASSERT_TRUE(other.get()) << "a read of another name does not";
    EXPECT_EQ(other.get()->members["score"], "0");

    held_->release();
    ASSERT_TRUE(sent.get());
    ASSERT_TRUE(read.get());
    EXPECT_EQ(read.get()->members["score"], "500") << "the read saw the write it followed";
    EXPECT_EQ(read.get()->members["position"], "1");

    // With nothing pending, reads answer at once.
    Later again;
    service_->handle("method=getscore&game_id=1&username=" + guest, "198.51.100.1", again.sink());
    ASSERT_TRUE(again.get());
    EXPECT_EQ(again.get()->members["score"], "500");
}

}  // namespace
}  // namespace gv
