// The render job registry shared by concurrent requests.

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <thread>
#include <vector>

#include "render/render_job_registry.h"

namespace clipmora::testing {
namespace {

TEST(RenderJobRegistryConcurrencyTest, OneOfManyRegistrationsOfAnIdWins) {
  RenderJobRegistry registry;
  constexpr int kThreads = 8;
  // Fifty rounds on one registry repeat the race so that a lost update can show up in some round,
  // and each round must leave the registry empty for the next.
  for (int round = 0; round < 50; ++round) {
    std::atomic<int> winners{0};
    // All eight threads wait here and are released together, so their registrations of the same id
    // overlap.
    std::latch start(kThreads);
    std::latch registered(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&] {
        start.arrive_and_wait();
        auto handle = register_render_job(registry, "same-id");
        if (handle) ++winners;
        (void)cancel_render_job(registry, "same-id");
        // No thread may ever see two registrations of the id active at once, even while the other
        // threads are cancelling.
        EXPECT_LE(registry.active_count(), 1u);
        registered.arrive_and_wait();  // the winner keeps its handle until all have tried
      });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(winners, 1);
    // Joining ends every thread, which destroys the winner's handle and releases the id before the
    // next round.
    EXPECT_EQ(registry.active_count(), 0u);
  }
}

}  // namespace
}  // namespace clipmora::testing
