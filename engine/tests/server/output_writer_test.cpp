// The single writer of the engine's output and the reading of input lines.

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "platform/pipes.h"
#include "platform/standard_streams.h"
#include "server/input_lines.h"
#include "server/output_channel.h"

namespace clipmora::testing {
namespace {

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
  std::thread writer([&] { write_output_lines(std::move(channel.receiver), pipe.write_end.get()); });
  OutputSender other = channel.sender;
  channel.sender.send("{\"a\":1}");
  other.send("{\"b\":2}");
  channel.sender.release();
  other.send("{\"c\":3}");
  other.release();
  writer.join();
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
  ASSERT_EQ(writer.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(channel.sender.queued_line_count(), 0u);
  channel.sender.send("discarded");
  EXPECT_EQ(channel.sender.queued_line_count(), 0u);
}

struct LineCase {
  std::string input;
  std::vector<std::string> lines;
};

TEST(InputLineReaderTest, SplitsLinesAndDropsOneCarriageReturnBeforeEachLineFeed) {
  const std::vector<LineCase> cases = {
      {"", {}},
      {"\n", {""}},
      {"a\nb\r\nc", {"a", "b", "c"}},
      {"a\r\r\n\r\n", {"a\r", ""}},
      {"last\r", {"last\r"}},
      {"x\n" + std::string(20'000, 'y') + "\nz\n", {"x", std::string(20'000, 'y'), "z"}},
  };
  for (const auto& [input, expected] : cases) {
    SCOPED_TRACE(input.substr(0, 20));
    auto pipe = open_pipe().value();
    std::thread feeder([&] {
      // Byte by byte for short inputs, so that lines straddle reads.
      if (input.size() < 100) {
        for (char c : input) ASSERT_TRUE(write_all(pipe.write_end.get(), std::string(1, c)));
      } else {
        ASSERT_TRUE(write_all(pipe.write_end.get(), input));
      }
      pipe.write_end.reset();
    });
    InputLineReader reader(pipe.read_end.get());
    std::vector<std::string> lines;
    while (auto line = reader.next_line()) lines.push_back(*line);
    feeder.join();
    EXPECT_EQ(lines, expected);
  }
}

TEST(InputLineReaderTest, AnInterruptionEndsTheInputBeforeAnythingElseIsRead) {
  auto input = open_pipe().value();
  auto interrupt = open_pipe().value();
  InputLineReader reader(input.read_end.get(), interrupt.read_end.get());
  ASSERT_TRUE(write_all(input.write_end.get(), "one\n"));
  EXPECT_EQ(reader.next_line(), "one");
  // A whole line and the start of another are waiting; neither is read.
  ASSERT_TRUE(write_all(input.write_end.get(), "two\nthr"));
  ASSERT_TRUE(write_all(interrupt.write_end.get(), "x"));
  EXPECT_EQ(reader.next_line(), std::nullopt);
  EXPECT_EQ(reader.next_line(), std::nullopt);
}

}  // namespace
}  // namespace clipmora::testing
