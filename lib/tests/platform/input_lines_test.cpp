// Reading lines from a descriptor.

#include "platform/input_lines.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/pipes.h"

namespace clipmora::testing {
namespace {

// One input written through a pipe, and every line the reader must return from it, in order.
struct LineCase {
  std::string input;
  std::vector<std::string> lines;
};

TEST(InputLineReaderTest, SplitsLinesAndDropsOneCarriageReturnBeforeEachLineFeed) {
  // Only a carriage return right before a line feed is dropped: "a\r\r\n\r\n" gives "a\r" and "",
  // a final "last\r" with no line feed keeps its "\r", and empty input gives no line while a lone
  // "\n" gives one empty line.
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
    // The input is written on a thread of its own, so that the reader runs while it is still
    // coming.
    std::thread feeder([&] {
      // Byte by byte for short inputs, so that lines straddle reads.
      if (input.size() < 100) {
        for (char c : input) ASSERT_TRUE(write_all(pipe.write_end.get(), std::string(1, c)));
      } else {
        ASSERT_TRUE(write_all(pipe.write_end.get(), input));
      }
      // Closing the write end is the reader's end of input; without it the loop below would never
      // stop.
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
  // The second descriptor carries interruptions: any byte on it makes next_line end the input,
  // even with complete lines still waiting on the first.
  InputLineReader reader(input.read_end.get(), interrupt.read_end.get());
  ASSERT_TRUE(write_all(input.write_end.get(), "one\n"));
  EXPECT_EQ(reader.next_line(), "one");
  // A whole line and the start of another are waiting; neither is read.
  ASSERT_TRUE(write_all(input.write_end.get(), "two\nthr"));
  ASSERT_TRUE(write_all(interrupt.write_end.get(), "x"));
  EXPECT_EQ(reader.next_line(), std::nullopt);
  // Once interrupted the reader stays ended, so a later call gives no line either.
  EXPECT_EQ(reader.next_line(), std::nullopt);
}

}  // namespace
}  // namespace clipmora::testing
