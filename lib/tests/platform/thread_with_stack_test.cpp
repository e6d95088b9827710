/*
 * Checks that run_on_thread_with_stack runs its work on another thread whose stack is at least the
 * asked size, returns only after the work is done, and refuses a one-byte stack without running
 * the work.
 */
#include "platform/thread_with_stack.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <thread>

namespace clipmora {
namespace {

TEST(ThreadWithStackTest, RunsTheWorkOnAnotherThreadWithTheAskedStackAndWaitsForIt) {
  constexpr std::size_t kEightMebibytes = 8 * 1024 * 1024;
  std::thread::id worker;
  std::size_t stack_size = 0;
  auto status = run_on_thread_with_stack(kEightMebibytes, [&] {
    worker = std::this_thread::get_id();
    pthread_attr_t attributes;
    ASSERT_EQ(pthread_getattr_np(pthread_self(), &attributes), 0);
    // The stack the thread really got may be larger than asked, hence the check below uses at
    // least.
    pthread_attr_getstacksize(&attributes, &stack_size);
    pthread_attr_destroy(&attributes);
  });
  ASSERT_TRUE(status.ok()) << status.error();
  EXPECT_NE(worker, std::this_thread::get_id());
  EXPECT_GE(stack_size, kEightMebibytes);
}

TEST(ThreadWithStackTest, AStackTooSmallForAThreadIsRefusedAndTheWorkDoesNotRun) {
  bool ran = false;
  auto status = run_on_thread_with_stack(1, [&] { ran = true; });
  EXPECT_FALSE(status.ok());
  EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace clipmora
