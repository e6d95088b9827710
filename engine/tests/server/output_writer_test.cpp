// The single writer of the engine's output.

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "platform/pipes.h"
#include "platform/standard_streams.h"
#include "server/output_channel.h"
#include "testing/waiting.h"

namespace clipmora::testing {
namespace {

// Reads until read_some reports end of file (0) or fails (no value), and returns every byte read.
// Callers close the write end first so the end can be reached.
std::string read_all(int fd) {
  std::string text;
  char chunk[4096];
  while (auto got = read_some(fd, chunk, sizeof chunk)) {
    if (*got == 0) break;
    text.append(chunk, *got);
  }
  return text;
}

TEST(OutputWriterTest, WritesEachLineWithALineFeedUntilTheLastSenderGoes) {
  auto pipe = open_pipe().value();
  auto channel = make_output_channel();
  // The writer thread owns the receiver and runs until every sender has been released.
  std::thread writer([&] { write_output_lines(std::move(channel.receiver), pipe.write_end.get()); });
  // A second sender; the writer must go on until both copies are released.
  OutputSender other = channel.sender;
  channel.sender.send("{\"a\":1}");
  other.send("{\"b\":2}");
  channel.sender.release();
  // Sent after the first sender is released, and still written.
  other.send("{\"c\":3}");
  other.release();
  writer.join();
  // Closing the write end lets read_all reach end of file.
  pipe.write_end.reset();
  EXPECT_EQ(read_all(pipe.read_end.get()), "{\"a\":1}\n{\"b\":2}\n{\"c\":3}\n");
}

TEST(OutputWriterTest, AFailedWriteEndsTheWriterAndLaterLinesAreDiscarded) {
  ignore_broken_pipe_signal();  // as the engine does at start
  auto pipe = open_pipe().value();
  pipe.read_end.reset();  // the client has stopped reading
  auto channel = make_output_channel();
  channel.sender.send("lost");
  channel.sender.send("queued behind it");
  auto writer = std::async(std::launch::async, [&] {
    write_output_lines(std::move(channel.receiver), pipe.write_end.get());
  });
  // Ended although a sender remains.
  ASSERT_EQ(writer.wait_for(testing::kPatience), std::future_status::ready);
  // Lines still queued when the writer ends are dropped, and later sends queue nothing.
  EXPECT_EQ(channel.sender.queued_line_count(), 0u);
  channel.sender.send("discarded");
  EXPECT_EQ(channel.sender.queued_line_count(), 0u);
}

}  // namespace
}  // namespace clipmora::testing
