// The job queue both stores' writers take their jobs from: order, groups, stopping.
#include "core/job_queue.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>
#include <vector>

#include "core/reply.hpp"

namespace gv {
namespace {

// Submits jobs whose callbacks record that they ran, then takes them back one at a time or in
// groups, so order and delivery are judged through the callbacks. The first test walks one queue
// on one thread from filled to stopped to drained. The second shares a queue among four taking
// threads and stops it once the jobs are done.
TEST(JobQueue, GroupsTakeTheOldestFirstUpToTheirSizeAndStoppingDrainsThenEnds) {
    JobQueue q;
    std::vector<int> order;
    for (int i = 1; i <= 5; ++i) q.submit(StoreJob{}, [&order, i](Reply) { order.push_back(i); });
    std::deque<QueuedJob> group;
    ASSERT_TRUE(q.take(group, 3));
    ASSERT_EQ(group.size(), 3u);
    for (QueuedJob& j : group) j.done(Reply{});
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
    q.stop();
    int refused = 0;
    q.submit(StoreJob{}, [&](Reply r) { refused = r.status; });
    EXPECT_EQ(refused, 503) << "a job after the stop is answered at once, on the caller's thread";
    QueuedJob one;
    ASSERT_TRUE(q.take(one)) << "what was queued before the stop is still taken";
    one.done(Reply{});
    group.clear();
    // Job 4 left by the single take above, so a group of up to 10 comes back with job 5 alone
    // instead of waiting to fill.
    ASSERT_TRUE(q.take(group, 10));
    EXPECT_EQ(group.size(), 1u);
    group.front().done(Reply{});
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4, 5}));
    EXPECT_FALSE(q.take(one));
    group.clear();
    EXPECT_FALSE(q.take(group, 10));
    EXPECT_TRUE(group.empty());
}

TEST(JobQueue, WritersOnManyThreadsTakeEachJobOnceAndAllEndAtTheStop) {
    JobQueue q;
    constexpr int kJobs = 2000;
    std::atomic<int> taken{0};
    std::vector<std::atomic<int>> times(kJobs);
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t)
        writers.emplace_back([&] {
            for (QueuedJob j; q.take(j);) {
                j.done(Reply{});
                ++taken;
            }
        });
    for (int i = 0; i < kJobs; ++i) q.submit(StoreJob{}, [&times, i](Reply) { ++times[i]; });
    while (taken < kJobs) std::this_thread::yield();
    q.stop();
    for (std::thread& w : writers) w.join();  // each wakes and ends
    // A counter per job tells a job run twice from one lost, which the total could hide.
    for (int i = 0; i < kJobs; ++i) EXPECT_EQ(times[i], 1) << "job " << i;
}

}  // namespace
}  // namespace gv
