// Lock files: held while their owner lives, free once it has ended, however
// it ended.

#include "platform/file_lock.h"

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "platform/pipes.h"
#include "testing/temp_folder.h"
#include "testing/waiting.h"

namespace clipmora::testing {
namespace {

TEST(FileLockTest, ALockIsHeldUntilItGoesAndTheFileStaysUntilRemoved) {
  TempFolder folder;
  const auto path = folder / "render.lock";
  {
    auto lock = FileLock::create(path);
    ASSERT_TRUE(lock) << lock.error();
    EXPECT_FALSE(FileLock::take_if_unowned(path));  // also within one process
    EXPECT_EQ(FileLock::create(path).error(), "File exists");
  }
  auto taken = FileLock::take_if_unowned(path);
  ASSERT_TRUE(taken);
  EXPECT_FALSE(FileLock::take_if_unowned(path));
  taken->remove_file();
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_FALSE(FileLock::take_if_unowned(path));  // gone
  EXPECT_FALSE(FileLock::take_if_unowned(folder / "never.lock"));
}

TEST(FileLockTest, ATurnIsWaitedForAsLongAsPatienceLastsAndItsFileStays) {
  TempFolder folder;
  const auto path = folder / "slots.lock";
  {
    auto first = FileLock::take_waiting(path, std::chrono::milliseconds(0));
    ASSERT_TRUE(first && *first) << (first ? "busy" : first.error());
    auto second = FileLock::take_waiting(path, std::chrono::milliseconds(100));  // also within one process
    ASSERT_TRUE(second) << second.error();
    EXPECT_FALSE(*second);
  }
  EXPECT_TRUE(std::filesystem::exists(path));
  auto again = FileLock::take_waiting(path, std::chrono::milliseconds(0));
  ASSERT_TRUE(again) << again.error();
  EXPECT_TRUE(*again);

  EXPECT_EQ(FileLock::take_waiting(folder / "missing" / "slots.lock", std::chrono::milliseconds(0)).error(),
            "No such file or directory");
  std::filesystem::create_symlink(folder / "elsewhere.lock", folder / "linked.lock");
  EXPECT_FALSE(FileLock::take_waiting(folder / "linked.lock", std::chrono::milliseconds(0)));
  EXPECT_FALSE(std::filesystem::exists(folder / "elsewhere.lock"));
}

TEST(FileLockTest, TheLockOfAProcessThatEndedWithoutLettingGoIsFree) {
  TempFolder folder;
  const auto path = folder / "render.lock";
  auto locked = open_pipe();
  auto may_end = open_pipe();
  ASSERT_TRUE(locked && may_end);
  std::fflush(nullptr);
  const pid_t child = ::fork();
  if (child == 0) {
    may_end->write_end.reset();  // so that the parent's close ends the read below
    auto lock = FileLock::create(path);
    (void)write_all(locked->write_end.get(), lock ? "y" : "n");
    char ignored;
    (void)read_some(may_end->read_end.get(), &ignored, 1);
    ::_exit(0);  // the lock is never released by its owner
  }
  ASSERT_GT(child, 0);
  locked->write_end.reset();
  may_end->read_end.reset();
  char answer = 0;
  const auto got = read_some(locked->read_end.get(), &answer, 1);
  ASSERT_TRUE(got && *got == 1);
  ASSERT_EQ(answer, 'y');
  EXPECT_FALSE(FileLock::take_if_unowned(path));

  may_end->write_end.reset();
  int status = 0;
  ASSERT_TRUE(eventually([&] { return ::waitpid(child, &status, WNOHANG) == child; }));
  EXPECT_TRUE(FileLock::take_if_unowned(path));
}

}  // namespace
}  // namespace clipmora::testing
