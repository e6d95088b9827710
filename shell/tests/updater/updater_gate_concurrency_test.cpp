// The updater gate admits one installation at a time, whatever the number
// of threads that try at once, and is clear again on every way out but a
// restart.

#include "updater/updater_gate.h"

#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <thread>
#include <vector>

namespace clipmora {
namespace {

TEST(UpdaterGate, OneOfManyThreadsTakesItAndItClearsWhenTheHoldGoes) {
  UpdaterGate gate;
  constexpr int kThreads = 8;
  for (int round = 0; round < 50; ++round) {
    std::atomic<int> taken{0};
    std::barrier start(kThreads);
    std::barrier done(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
      threads.emplace_back([&] {
        start.arrive_and_wait();
        auto hold = gate.try_take();
        if (hold) ++taken;
        // Every thread has tried before the winner lets go.
        done.arrive_and_wait();
      });
    }
    for (auto& thread : threads) thread.join();
    ASSERT_EQ(taken.load(), 1) << "round " << round;
  }
  EXPECT_TRUE(gate.try_take().has_value());
}

TEST(UpdaterGate, AHoldKeptUntilExitLeavesTheGateSet) {
  UpdaterGate gate;
  {
    auto hold = gate.try_take();
    ASSERT_TRUE(hold);
    EXPECT_FALSE(gate.try_take());
    auto moved = std::move(*hold);
  }
  {
    auto hold = gate.try_take();
    ASSERT_TRUE(hold);
    hold->keep_until_exit();
  }
  EXPECT_FALSE(gate.try_take());
}

}  // namespace
}  // namespace clipmora
