/*
 * Tests that the usable processor count follows the affinity mask rather than the machine, and
 * that the runnable task count sees the caller and busy processes. Each mask is narrowed in a
 * forked child whose exit status carries the count, so the test process keeps its own mask.
 */
#include "platform/processors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "testing/busy_loops.h"
#include "testing/forked_child.h"
#include "testing/processor_mask.h"
#include "testing/waiting.h"

namespace clipmora {
namespace {

TEST(UsableProcessorsTest, CountsTheProcessorsOfTheAffinityMaskNotThoseOfTheMachine) {
  const std::vector<int> allowed = testing::allowed_processors();
  ASSERT_FALSE(allowed.empty());
  struct Case {
    const char* name;
    std::vector<int> processors;
  };
  std::vector<Case> cases{{"the first", {allowed.front()}}};
  if (allowed.size() >= 2) {
    cases.push_back({"the first two", {allowed[0], allowed[1]}});
    cases.push_back({"the first and the last", {allowed.front(), allowed.back()}});
  }
  if (allowed.size() >= 4) cases.push_back({"every other one", {allowed[0], allowed[2]}});

  for (const Case& tested : cases) {
    // Narrowed in a child of its own, as `taskset` narrows a program it starts.
    const auto counted = testing::exit_status_in_forked_child([&] {
      // 255 marks a failed narrowing, and no case's processor count can equal it.
      if (!testing::run_only_on(tested.processors)) return 255;
      return static_cast<int>(usable_processor_count());
    });
    ASSERT_TRUE(counted.has_value()) << tested.name;
    EXPECT_EQ(*counted, static_cast<int>(tested.processors.size())) << tested.name;
  }
}

TEST(RunnableTasksTest, CountTheCallerAndEveryBusyLoop) {
  const auto alone = runnable_task_count();
  ASSERT_TRUE(alone.has_value());
  EXPECT_GE(*alone, 1u) << "the caller runs";

  // Two busy loops per processor keep that many tasks running or waiting to run.
  const unsigned loops = 2 * std::max(usable_processor_count(), 1u);
  const testing::BusyLoops busy(loops);
  // Retried until true because the loops take time to start running; the extra one is the caller.
  EXPECT_TRUE(testing::eventually([&] { return runnable_task_count().value_or(0) >= loops + 1; }))
      << runnable_task_count().value_or(0) << " runnable beside " << loops << " busy loops";
}

}  // namespace
}  // namespace clipmora
