// The real engine process, driven through its pipes.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "core/json_value.h"
#include "json/json_record.h"
#include "json/json_wire_writer.h"
#include "support/engine_process.h"
#include "support/project_fixtures.h"
#include "testing/process_state.h"
#include "testing/temp_folder.h"
#include "testing/test_paths.h"
#include "testing/waiting.h"

namespace clipmora::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;


// The exact reply the engine gives for a method it does not know, with "error" before "id" as in
// its other lines. The method goes in unescaped, so callers pass only names that need no escape;
// the test with a quoted name spells its expected reply out by hand.
std::string unknown_method_reply(std::uint64_t id, const std::string& method) {
  return "{\"error\":\"Động cơ không có lệnh `" + method + "`.\",\"id\":" + std::to_string(id) + "}";
}

// A request in object form. The default method "m" is one the engine does not know, so each such
// request draws the unknown-method reply.
std::string request(std::uint64_t id, const std::string& method = "m") {
  return "{\"id\":" + std::to_string(id) + ",\"method\":\"" + method + "\"}";
}

class EngineProcessTest : public ::testing::Test {
 protected:
  // Starts the engine with its folders under root_ and reads the ready line, so the test then sees
  // only replies. EXPECT rather than ASSERT reports a wrong first line and lets the test go on.
  EngineProcess start() {
    auto engine = EngineProcess::start_in(root_.path());
    EXPECT_EQ(engine.read_line(), kEngineReadyLine);
    return engine;
  }

  // Ends the input and expects a normal exit with no further output. (A
  // request still running when the input ends is cancelled without a reply,
  // so every test reads its replies before it closes the input.)
  void expect_normal_exit(EngineProcess& engine) {
    engine.close_input();
    // Reads until the engine closes its output; an empty list means no reply or event was still
    // pending.
    EXPECT_EQ(engine.read_remaining_lines(), std::vector<std::string>{});
    auto exit = engine.wait_for_exit();
    ASSERT_TRUE(exit.has_value());
    EXPECT_TRUE(exit->succeeded());
  }

  // Each test has its own folder, so logs and projects from one test do not reach another.
  TempFolder root_;
};

// One command line lacking an option, with the exact standard-error text expected for it.
struct MissingOption {
  std::vector<std::string> arguments;
  std::string message;
};

TEST_F(EngineProcessTest, MissingOptionsEndWithStatusTwoAndTheirMessage) {
  // With nothing given, --data-dir is the one reported. The "--data-dir=/tmp" form is not read as
  // the option, so data-dir still counts as missing. An option last on the line with no value gets
  // the missing-value message instead.
  const std::vector<MissingOption> cases = {
      {{}, "Thiếu tham số --data-dir.\n"},
      {{"--data-dir"}, "Thiếu giá trị cho --data-dir.\n"},
      {{"--data-dir=/tmp", "--config-dir", "/tmp", "--sfx-dir", "/tmp"}, "Thiếu tham số --data-dir.\n"},
      {{"--data-dir", "/tmp", "--sfx-dir", "/tmp"}, "Thiếu tham số --config-dir.\n"},
      {{"--config-dir", "/tmp", "--data-dir", "/tmp", "--sfx-dir"}, "Thiếu giá trị cho --sfx-dir.\n"},
  };
  for (const auto& [arguments, message] : cases) {
    SCOPED_TRACE(message);
    auto engine = EngineProcess::start(arguments);
    // No ready line: the engine exits before serving anything.
    EXPECT_EQ(engine.read_line(), std::nullopt);  // no ready line
    auto exit = engine.wait_for_exit();
    ASSERT_TRUE(exit.has_value());
    // Status 2 sets a command-line error apart from a normal exit.
    EXPECT_EQ(exit->exit_code, 2);
    // The whole text is compared, trailing line feed included, so nothing else may be written to
    // standard error.
    EXPECT_EQ(engine.wait_for_standard_error_lines(1), message);
  }
}

TEST_F(EngineProcessTest, StartsWithOptionsInAnyOrderAndLogsItsStart) {
  // The options come in reverse order, and a stray word "extra" sits among them; neither stops the
  // start.
  auto engine = EngineProcess::start({"--sfx-dir", (root_ / "sfx").string(), "extra", "--config-dir",
                                      (root_ / "config").string(), "--data-dir", (root_ / "data").string()});
  EXPECT_EQ(engine.read_line(), kEngineReadyLine);
  expect_normal_exit(engine);

  // The log is JSON lines under data/logs. After a start and a normal exit it must hold exactly
  // one line.
  std::ifstream log(root_ / "data" / "logs" / "app.log.jsonl");
  std::string line;
  ASSERT_TRUE(std::getline(log, line));
  EXPECT_THAT(line, StartsWith("{\"timestampMs\":"));
  // Everything after the timestamp is checked, since the timestamp's value differs on each run.
  EXPECT_THAT(line, HasSubstr(R"(,"level":"info","area":"ứng dụng","message":"Động cơ 0.2.21 đã khởi động."})"));
  EXPECT_FALSE(std::getline(log, line));
}

TEST_F(EngineProcessTest, ReadyLineComesFirstEvenWithRequestsAlreadyWaiting) {
  // start_in instead of start(), so both requests wait in the pipe before the ready line is read.
  auto engine = EngineProcess::start_in(root_.path());
  engine.send_line(request(1));
  engine.send_line(request(2));
  EXPECT_EQ(engine.read_line(), kEngineReadyLine);
  // The two requests may finish in either order, so the replies are compared as a multiset.
  std::multiset<std::string> replies{*engine.read_line(), *engine.read_line()};
  EXPECT_EQ(replies, (std::multiset<std::string>{unknown_method_reply(1, "m"), unknown_method_reply(2, "m")}));
  expect_normal_exit(engine);
}

TEST_F(EngineProcessTest, BrokenInstalledToolsFileStillStarts) {
  std::filesystem::create_directories(root_ / "data" / "tools");
  // The installed-tools file is cut off inside an object; the engine must still start and exit
  // normally.
  std::ofstream(root_ / "data" / "tools" / "installed.json") << "{\"tools\":";
  auto engine = start();
  expect_normal_exit(engine);
}

TEST_F(EngineProcessTest, AnswersUnknownMethodsWithTheUnknownMethodMessage) {
  auto engine = start();
  // The largest u64 id must come back digit for digit.
  engine.send_line(R"({"id":18446744073709551615,"method":"get_app_information"})");
  EXPECT_EQ(engine.read_line(), unknown_method_reply(18446744073709551615ull, "get_app_information"));
  // Members in any order, null params and unknown extra members are accepted. Method names are
  // case-sensitive, so "Get_app_info" is unknown.
  engine.send_line(R"({"method":"Get_app_info","params":null,"id":7,"extra":[1,2]})");
  EXPECT_EQ(engine.read_line(), unknown_method_reply(7, "Get_app_info"));
  // A quote and a newline in the method name come back in the error text with the same JSON
  // escapes.
  engine.send_line(R"({"id":8,"method":"tên \"lạ\"\n"})");
  EXPECT_EQ(engine.read_line(), R"({"error":"Động cơ không có lệnh `tên \"lạ\"\n`.","id":8})");
  expect_normal_exit(engine);
}

TEST_F(EngineProcessTest, UnreadableLinesGetAMessageOnStandardErrorAndNoReply) {
  // Each line breaks a different rule: not JSON, an id that is negative, fractional, a string or
  // past u64, a missing id or method, a method that is not a string, an array of the wrong length,
  // or text after the object. A no-break space before a request also makes it unreadable, though a
  // line of white space alone is skipped.
  const std::vector<std::string> unreadable = {
      "not json",
      R"({"id":-1,"method":"m"})",
      R"({"id":1.5,"method":"m"})",
      R"({"id":"5","method":"m"})",
      R"({"id":18446744073709551616,"method":"m"})",
      R"({"method":"m"})",
      R"({"id":3})",
      R"({"id":3,"method":4})",
      R"([7])",
      R"([7,"m",null,1])",
      R"({"id":1,"method":"m"} x)",
      "\u00a0" + request(1),
  };
  auto engine = start();
  for (const auto& line : unreadable) engine.send_line(line);
  // Request 99 comes after all the bad lines; its reply shows the loop went past each of them
  // without ending.
  engine.send_line(request(99));
  EXPECT_EQ(engine.read_line(), unknown_method_reply(99, "m"));

  // One message is expected per unreadable line.
  std::string errors = engine.wait_for_standard_error_lines(unreadable.size());
  std::size_t count = 0;
  // Each pass checks the text from start, then moves start just past the next line feed. For
  // "a\nb\n" the starts are 0 and 2, and the next step lands on 4, the size, which ends the loop
  // with count 2.
  for (std::size_t start = 0; start < errors.size(); start = errors.find('\n', start) + 1, ++count) {
    EXPECT_THAT(errors.substr(start), StartsWith("Yêu cầu không hợp lệ: "));
  }
  EXPECT_EQ(count, unreadable.size());
  expect_normal_exit(engine);
}

TEST_F(EngineProcessTest, BlankLinesAndLineEndsChangeNothing) {
  auto engine = start();
  // Lines of only space, tab, carriage return, form feed or vertical tab are skipped without a
  // message.
  engine.send_bytes("\n   \n\t\r\n\f\v\n");
  engine.send_bytes(request(1) + "\r\n");
  engine.send_bytes(request(2) + "\r\r\n");  // the kept carriage return is white space to the reader
  std::multiset<std::string> replies{*engine.read_line(), *engine.read_line()};
  EXPECT_EQ(replies, (std::multiset<std::string>{unknown_method_reply(1, "m"), unknown_method_reply(2, "m")}));
  expect_normal_exit(engine);
  // Empty standard error shows the blank lines were skipped, not refused as unreadable.
  EXPECT_EQ(engine.standard_error(), "");
}

TEST_F(EngineProcessTest, UnicodeWhiteSpaceLinesAreSkipped) {
  auto engine = start();
  // No-break space, ideographic space and line separator count as white space when skipping blank
  // lines.
  engine.send_line("\u00a0");
  engine.send_line(" \u3000\u2028 ");
  engine.send_line(request(1));
  EXPECT_EQ(engine.read_line(), unknown_method_reply(1, "m"));
  expect_normal_exit(engine);
  EXPECT_EQ(engine.standard_error(), "");
}

TEST_F(EngineProcessTest, InvalidUtf8EndsTheInput) {
  auto engine = start();
  engine.send_line(request(1));
  EXPECT_EQ(engine.read_line(), unknown_method_reply(1, "m"));
  // Byte 0xff is not valid UTF-8. The engine takes it as the end of its input, not as an
  // unreadable line: there is no message, no further reply, and a normal exit.
  engine.send_line("{\"id\":2,\"method\":\"\xff\"}");
  engine.send_line(request(3));  // never read: the input has ended before it
  EXPECT_EQ(engine.read_remaining_lines(), std::vector<std::string>{});
  auto exit = engine.wait_for_exit();
  ASSERT_TRUE(exit.has_value());
  EXPECT_TRUE(exit->succeeded());
  // Standard error stays empty, unlike for an unreadable line.
  EXPECT_EQ(engine.standard_error(), "");
}

TEST_F(EngineProcessTest, ReadsALineOfSeveralMegabytesWhole) {
  auto engine = start();
  // About 5 MB of params in one line; the reader must take the line whole instead of splitting it.
  engine.send_line(R"({"id":5,"method":"m","params":")" + std::string(5'000'000, 'a') + "\"}");
  engine.send_line(request(6));
  std::multiset<std::string> replies{*engine.read_line(), *engine.read_line()};  // in completion order
  EXPECT_EQ(replies, (std::multiset<std::string>{unknown_method_reply(5, "m"), unknown_method_reply(6, "m")}));
  expect_normal_exit(engine);
}

TEST_F(EngineProcessTest, ABurstOfRequestsIsAnsweredOnceEach) {
  auto engine = start();
  std::string burst;
  // Fifty requests go in one write, each with its own method name, so every reply can be matched
  // to its request.
  for (int id = 0; id < 50; ++id) burst += request(id, "m" + std::to_string(id)) + "\n";
  burst += request(7, "again") + "\n";  // ids need not be unique
  engine.send_bytes(burst);

  std::multiset<std::string> expected;
  for (int id = 0; id < 50; ++id) expected.insert(unknown_method_reply(id, "m" + std::to_string(id)));
  expected.insert(unknown_method_reply(7, "again"));
  std::multiset<std::string> replies;
  // value_or turns a missing line into a mismatch instead of reading an empty optional. Exactly as
  // many lines are read as are expected, so a reply sent twice either displaces another in the
  // multiset or is left over for expect_normal_exit to find.
  for (std::size_t i = 0; i < expected.size(); ++i) replies.insert(engine.read_line().value_or("(none)"));
  EXPECT_EQ(replies, expected);
  expect_normal_exit(engine);
}

TEST_F(EngineProcessTest, ClosingInputRightAfterStartEndsNormally) {
  auto engine = EngineProcess::start_in(root_.path());
  // The input closes before the ready line is read; the engine still writes the ready line and
  // nothing after it.
  engine.close_input();
  EXPECT_EQ(engine.read_remaining_lines(), std::vector<std::string>{kEngineReadyLine});
  auto exit = engine.wait_for_exit();
  ASSERT_TRUE(exit.has_value());
  EXPECT_TRUE(exit->succeeded());
}

TEST_F(EngineProcessTest, KeepsServingAfterTheClientClosesItsOutput) {
  auto engine = start();
  // The client stops reading, so replies can no longer be delivered.
  engine.close_output();
  // Twenty replies with nowhere to go; the engine must still read its input.
  for (int id = 0; id < 20; ++id) engine.send_line(request(id));
  engine.send_line("still reading");  // answered on standard error: the loop goes on
  EXPECT_THAT(engine.wait_for_standard_error_lines(1), StartsWith("Yêu cầu không hợp lệ: "));
  // Closing the input still ends the engine with a normal exit.
  engine.close_input();
  auto exit = engine.wait_for_exit();
  ASSERT_TRUE(exit.has_value());
  EXPECT_TRUE(exit->succeeded());
}

// The engine started as "2>&-" of a shell, its standard error closed: the
// files it opens must not take descriptor 2, or what it writes to standard
// error (an unreadable line) lands in a project document or the log.
TEST_F(EngineProcessTest, StartedWithClosedStandardErrorItWritesNoMessageIntoItsFiles) {
  // sh runs the engine as $0 with the folder options as $@. exec replaces the shell, so the pid is
  // the engine's own, and 2>&- closes its descriptor 2.
  std::vector<std::string> arguments = {"-c", "exec \"$0\" \"$@\" 2>&-", CLIPMORA_ENGINE_PATH};
  for (const auto& argument : EngineProcess::folder_arguments(root_.path())) arguments.push_back(argument);
  auto engine = EngineProcess::start_program("/bin/sh", arguments);
  ASSERT_EQ(engine.read_line(), kEngineReadyLine);
  // The engine's descriptor 2 must point at /dev/null. That keeps the files it opens later off
  // descriptor 2.
  EXPECT_EQ(std::filesystem::read_symlink("/proc/" + std::to_string(engine.pid()) + "/fd/2"), "/dev/null");

  constexpr int kSaves = 20;
  for (int id = 1; id <= kSaves; ++id) {
    // Each save follows an unreadable line, whose message goes to descriptor 2 while project files
    // may be open.
    engine.send_line("not a request " + std::to_string(id));
    const JsonValue project = to_json_value(sample_project("p" + std::to_string(id)));
    engine.send_line(write_wire_json(JsonValue{
        {"id", id}, {"method", "save_project_document"}, {"params", {{"project", project}, {"auto", false}}}}));
  }
  // Only the saves get replies, twenty in all, each carrying "ok".
  for (int id = 1; id <= kSaves; ++id) EXPECT_THAT(engine.read_line().value_or(""), HasSubstr("\"ok\""));
  expect_normal_exit(engine);

  const auto data = root_ / "data";
  for (int id = 1; id <= kSaves; ++id) {
    // Every project file must still parse as a ProjectDocument; a message written into it would
    // spoil it.
    const std::string text = file_text(data / "projects" / ("p" + std::to_string(id)) / "project.json");
    EXPECT_TRUE(read_json_text<ProjectDocument>(text)) << text;
  }
  // The log must not hold the unreadable-line message either.
  EXPECT_THAT(file_text(data / "logs" / "app.log.jsonl"), Not(HasSubstr("Yêu cầu không hợp lệ")));
}

TEST_F(EngineProcessTest, ABurstOfRequestsCostsThreadsOnlyWhileItLasts) {
  auto engine = start();
  // The thread count at rest, just after start.
  const std::size_t idle = thread_count(engine.pid());

  // Five thousand automatic saves of one project, all sent in a single write.
  constexpr int kRequests = 5'000;
  const JsonValue project = to_json_value(sample_project("p1"));
  std::string burst;
  for (int id = 1; id <= kRequests; ++id) {
    burst += write_wire_json(JsonValue{
                 {"id", id}, {"method", "save_project_document"}, {"params", {{"project", project}, {"auto", true}}}}) +
             "\n";
  }
  engine.send_bytes(burst);
  std::size_t busiest = 0;
  for (int id = 1; id <= kRequests; ++id) {
    ASSERT_THAT(engine.read_line().value_or("(none)"), HasSubstr("\"ok\""));
    // The count is sampled every hundred replies. The busiest figure appears only in the failure
    // message.
    if (id % 100 == 0) busiest = std::max(busiest, thread_count(engine.pid()));
  }

  // Once the burst is over, the pool must shrink back to at most the idle count. eventually
  // retries until that holds or gives up.
  EXPECT_TRUE(eventually([&] { return thread_count(engine.pid()) <= idle; }))
      << thread_count(engine.pid()) << " threads after a burst that ran on up to " << busiest << ", " << idle
      << " before";
  expect_normal_exit(engine);
}

// The engine's resident memory in MiB, as the kernel counts it.
std::size_t resident_mib_of(int pid) {
  // The status line reads like "VmRSS:   20480 kB". stoul skips the spaces and stops at " kB", and
  // dividing by 1024 gives MiB, here 20. Without such a line the result is 0.
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("VmRSS:")) return std::stoul(line.substr(6)) / 1024;
  }
  return 0;
}

TEST_F(EngineProcessTest, MemoryTakenByAHugeLineIsGivenBackOnceItIsServed) {
  auto engine = start();
  engine.send_line(request(1));  // the first request starts a thread of the pool
  EXPECT_EQ(engine.read_line(), unknown_method_reply(1, "m"));
  // The baseline is taken after the pool thread exists, so its memory is not counted as growth.
  const std::size_t idle = resident_mib_of(engine.pid());
  // Repeating the 50 MB line checks that memory comes back after each large line, not just the
  // first.
  for (const std::size_t megabytes : {10, 50, 50}) {
    SCOPED_TRACE(megabytes);
    engine.send_line(R"({"id":5,"method":"m","params":")" + std::string(megabytes * 1'000'000, 'a') + "\"}");
    EXPECT_EQ(engine.read_line(), unknown_method_reply(5, "m"));
    // Resident memory must fall to within 20 MiB of the baseline, well below the size of any line
    // sent.
    EXPECT_TRUE(eventually([&] { return resident_mib_of(engine.pid()) < idle + 20; }))
        << resident_mib_of(engine.pid()) << " MiB resident after a line of " << megabytes << " MB, " << idle
        << " MiB before";
  }
  expect_normal_exit(engine);
}

}  // namespace
}  // namespace clipmora::testing
