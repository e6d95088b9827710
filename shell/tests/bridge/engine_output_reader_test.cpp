// The reader of an engine's output, fed through a pipe: how lines are cut,
// what ends the output, and what it leaves behind.

#include "bridge/engine_output_reader.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/pipes.h"
#include "platform/standard_streams.h"
#include "bridge/support/bridge_test_support.h"

namespace clipmora::testing {
namespace {


// A reader over a pipe whose write end the test holds; requests 1 (events
// on channel 10), 2 and 3 wait.
class ReaderOverPipe {
 public:
  // All three requests are registered before the reader is spawned, so each answer on the pipe
  // finds its request already waiting. Only request 1 gets channel 10, so events carrying id 1
  // reach the log as "channel 10" entries.
  ReaderOverPipe() {
    for (std::uint64_t id : {1, 2, 3}) {
      std::optional<Channel> events;
      if (id == 1) events = log->channel(10);
      add_waiting_request(*pending, id, PendingRequest(log->answer_to(std::to_string(id)), events));
    }
    // The test keeps the write end as `output` and gives the read end to the reader. Writing to
    // `output` and then resetting it plays the engine writing and then closing its output.
    auto pipe = open_pipe().value();
    output = std::move(pipe.write_end);
    state = spawn_engine_reader(std::move(pipe.read_end), pending).value();
  }

  // The write end is closed first so the reader sees the end of its output. finished() then waits
  // for the reader, bounded by kPatience, before the log and pending map are released.
  ~ReaderOverPipe() {
    output.reset();
    (void)finished();
  }

  // True when the reader finishes before now plus kPatience; false when the deadline passes first.
  bool finished() { return state->wait_until_finished(std::chrono::steady_clock::now() + kPatience); }

  // "<request>: <answer>" or "channel <n>: <event>", in the order they came.
  std::vector<std::string> delivered() const {
    std::vector<std::string> lines;
    // Entries come back in the order the log received them, so the vector shows the order in which
    // the reader delivered answers and events.
    for (const auto& entry : log->entries()) {
      lines.push_back(entry.channel ? "channel " + std::to_string(*entry.channel) + ": " + entry.text
                                    : entry.request + ": " + entry.text);
    }
    return lines;
  }

  std::shared_ptr<RequestLog> log = std::make_shared<RequestLog>();
  std::shared_ptr<PendingRequests> pending = std::make_shared<PendingRequests>();
  UniqueFd output;
  std::shared_ptr<EngineReaderState> state;
};

// The ready line reaches no request. The second event ends with a bare "\n" and still counts as a
// line. The empty "\r\n" line delivers nothing. The id 2 answer has no line end and is routed only
// once the output ends. Request 3, never answered, then gets kStopped.
TEST(EngineOutputReaderTest, LinesEndedByCrLfOrByTheEndOfOutputAreRoutedInOrderBeforeTheRestFail) {
  ReaderOverPipe reader;
  ASSERT_TRUE(write_all(reader.output.get(),
                        "{\"ready\":{\"protocol\":1,\"version\":\"0.2.21\"}}\r\n"
                        "{\"event\":{\"n\":1},\"id\":1}\r\n"
                        "{\"event\":{\"n\":2},\"id\":1}\n"
                        "\r\n"
                        "{\"id\":1,\"ok\":\"crlf\"}\r\n"
                        "{\"id\":2,\"ok\":\"cuối\"}"));
  // Closing the write end is what ends the output here, and it is also what lets the unterminated
  // id 2 text count as a line.
  reader.output.reset();
  ASSERT_TRUE(reader.finished());
  EXPECT_TRUE(reader.state->output_ended());
  EXPECT_EQ(reader.delivered(), (std::vector<std::string>{
                                    R"(channel 10: {"n":1})",
                                    R"(channel 10: {"n":2})",
                                    R"(1: ok "crlf")",
                                    R"(2: ok "cuối")",
                                    "3: " + kStopped,
                                }));
}

// The answer carries 5,000,000 bytes on one line. A separate thread writes it because the write
// blocks until the reader drains the pipe, while the test thread reads the answers.
TEST(EngineOutputReaderTest, ALineOfSeveralMegabytesIsReadWhole) {
  ReaderOverPipe reader;
  const std::string text(5'000'000, 'x');
  std::thread engine([&] {
    (void)write_all(reader.output.get(), "{\"id\":1,\"ok\":\"" + text + "\"}\n{\"id\":2,\"ok\":2}\n");
  });
  // The 5 MB text must come back intact. Request 2's answer, after it, shows the reader kept its
  // place past the long line.
  EXPECT_EQ(reader.log->answer("1"), "ok \"" + text + "\"");
  EXPECT_EQ(reader.log->answer("2"), "ok 2");
  engine.join();
}

TEST(EngineOutputReaderTest, ALineThatIsNotUtf8EndsTheOutputAndTheReaderLetsGoOfThePipe) {
  ignore_broken_pipe_signal();
  ReaderOverPipe reader;
  // The middle line holds a byte that is not valid UTF-8. The id 2 answer after it must never be
  // routed.
  ASSERT_TRUE(write_all(reader.output.get(), "{\"id\":1,\"ok\":1}\n{\"id\":9,\"ok\":\"\xff\"}\n{\"id\":2,\"ok\":2}\n"));
  // The write end stays open: the line alone ends the output.
  ASSERT_TRUE(reader.finished());
  EXPECT_TRUE(reader.state->output_ended());
  EXPECT_EQ(reader.log->answer("1"), "ok 1");
  // The id 2 answer came after the bad line, so it is dropped and request 2 fails as stopped, like
  // request 3.
  EXPECT_EQ(reader.log->answer("2"), kStopped);
  EXPECT_EQ(reader.log->answer("3"), kStopped);
  // The write fails because the reader has closed its read end. Ignoring the broken-pipe signal at
  // the start turns this into a failed write instead of a signal that ends the test process.
  EXPECT_FALSE(write_all(reader.output.get(), "{\"id\":3,\"ok\":3}\n"));  // nobody reads any more
}

TEST(EngineOutputReaderTest, TheReaderKeepsThePendingMapAliveAfterEveryoneElseLetGo) {
  ReaderOverPipe reader;
  // The test drops its own pointer; answers must still be routed, so the reader's own copy of the
  // shared pointer has to keep the map alive.
  reader.pending.reset();
  ASSERT_TRUE(write_all(reader.output.get(), "{\"id\":2,\"ok\":2}\n"));
  EXPECT_EQ(reader.log->answer("2"), "ok 2");
  reader.output.reset();
  ASSERT_TRUE(reader.finished());
  EXPECT_EQ(reader.log->answer("1"), kStopped);
  EXPECT_EQ(reader.log->answer("3"), kStopped);
  // Each request is answered exactly once: 2 by its line, and 1 and 3 by kStopped when the output
  // ends. None is answered twice.
  for (const char* id : {"1", "2", "3"}) EXPECT_EQ(reader.log->answer_count(id), 1u) << id;
}

}  // namespace
}  // namespace clipmora::testing
