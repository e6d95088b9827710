#include "speech/decoding_threads.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "platform/processors.h"
#include "testing/busy_loops.h"
#include "testing/forked_child.h"
#include "testing/processor_mask.h"
#include "testing/waiting.h"

namespace clipmora {
namespace {

// With three busy loops on every processor, no processor is free: a chunk is
// decoded on one thread, however many the engine may use.
TEST(DecodingThreads, OtherWorkOnEveryProcessorLeavesOneThread) {
  const unsigned loops = 3 * std::max(usable_processor_count(), 1u);
  const testing::BusyLoops busy(loops);
  ASSERT_TRUE(testing::eventually([&] { return runnable_task_count().value_or(0) > loops; }));
  EXPECT_EQ(decoding_threads(8), 1);
}

// Pinned to one processor, the engine decodes on one thread.
TEST(DecodingThreads, OneProcessorToRunOnGivesOneThread) {
  const auto threads = testing::exit_status_in_forked_child([] {
    const std::vector<int> allowed = testing::allowed_processors();
    if (allowed.empty() || !testing::run_only_on({allowed.front()})) return 255;
    return decoding_threads(8);
  });
  ASSERT_TRUE(threads.has_value());
  EXPECT_EQ(*threads, 1);
}

}  // namespace
}  // namespace clipmora
