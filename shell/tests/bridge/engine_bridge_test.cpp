// The bridge against a stand-in engine program (fake_engine/): how the
// engine is started, what is written to it, how its answers come back, and
// what happens when it is missing, lost, closed or shut down.

#include "bridge/engine_bridge.h"

#include <signal.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <set>
#include <string>
#include <vector>

#include "bridge/support/bridge_test_support.h"
#include "testing/test_paths.h"
#include "testing/waiting.h"

extern char** environ;

namespace clipmora::testing {
namespace {

// The full answer every request gets once shutdown_engine has run; the log writes a failure as
// "error " followed by its message and a success as "ok " followed by the JSON result.
const std::string kShuttingDown = "error Ứng dụng đang tắt.";

// Each test gets fresh folders, a bridge over them and an empty log. folders_ is declared before
// bridge_ because members are initialised in declaration order, and new_engine_bridge reads
// folders_.paths.
class EngineBridgeTest : public ::testing::Test {
 protected:
  // Sends one request through request_engine and files its answer in the log under name, so the
  // test can look it up by that name later; events are forwarded only when a channel is given.
  void request(const std::string& name, const std::string& method, JsonValue params = nullptr,
               std::optional<Channel> events = std::nullopt) {
    request_engine(*bridge_, method, std::move(params), std::move(events), log_->answer_to(name));
  }

  EngineFolders folders_;
  std::shared_ptr<EngineBridge> bridge_ = new_engine_bridge(folders_.paths);
  std::shared_ptr<RequestLog> log_ = std::make_shared<RequestLog>();
};

// Linux keeps a /proc entry for an exited process until it is reaped, so false here means the
// process is gone entirely.
bool process_exists(int pid) { return std::filesystem::exists("/proc/" + std::to_string(pid)); }

TEST_F(EngineBridgeTest, TheFirstRequestStartsTheEngineWithItsEightArgumentsAndIsNumberOne) {
  // Starts the engine and takes number 1. The second request below reuses the running engine and
  // takes number 2.
  request("first", "echo");
  JsonValue params = JsonValue::object();
  params["b"] = 1;
  params["a"] = JsonValue{{"d", "đ"}, {"c", nullptr}};
  request("second", "echo", params);
  EXPECT_EQ(log_->answer("first"), "ok null");
  // Keys are set b first, yet both the answer and the written line list a before b and c before d.
  EXPECT_EQ(log_->answer("second"), R"(ok {"a":{"c":null,"d":"đ"},"b":1})");

  const auto records = folders_.engine_records();
  ASSERT_EQ(records.size(), 1u);  // the second request found the engine running
  const auto& paths = folders_.paths;
  EXPECT_EQ(records[0].arguments,
            (std::vector<std::string>{"--data-dir", paths.data_dir.string(), "--config-dir", paths.config_dir.string(),
                                      "--scripts-dir", paths.scripts_dir.string(), "--sfx-dir",
                                      paths.sfx_dir.string()}));
  // Each request is written as one compact JSON line of id, method and params, with ids counting
  // up from 1.
  EXPECT_EQ(records[0].lines, (std::vector<std::string>{
                                  R"({"id":1,"method":"echo","params":null})",
                                  R"({"id":2,"method":"echo","params":{"a":{"c":null,"d":"đ"},"b":1}})",
                              }));
}

TEST_F(EngineBridgeTest, TheEngineRunsInTheShellsEnvironmentAndFolderWithOnlyItsOwnStreamsAndDiesWithTheShell) {
  request("a", "echo");
  ASSERT_EQ(log_->answer("a"), "ok null");
  // A second shell's engine, started while the first one runs.
  EngineFolders other_folders;
  // Started while the first engine still runs, so any pipe end of the first engine that leaked
  // into the second start would show up in its descriptor list.
  auto other_bridge = new_engine_bridge(other_folders.paths);
  request_engine(*other_bridge, "echo", nullptr, std::nullopt, log_->answer_to("b"));
  ASSERT_EQ(log_->answer("b"), "ok null");

  const auto first = folders_.engine_records();
  const auto second = other_folders.engine_records();
  ASSERT_EQ(first.size(), 1u);
  ASSERT_EQ(second.size(), 1u);
  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) environment.emplace_back(*entry);
  for (const auto& record : {first[0], second[0]}) {
    EXPECT_EQ(record.working_folder, std::filesystem::current_path().string());
    // Compared as multisets, so the order of the variables does not matter but duplicates still
    // count.
    EXPECT_EQ(std::multiset<std::string>(record.environment.begin(), record.environment.end()),
              std::multiset<std::string>(environment.begin(), environment.end()));
    EXPECT_EQ(record.death_signal, SIGKILL);
    // Input and output are pipes to the shell and standard error goes to /dev/null; a fourth entry
    // would be a descriptor inherited from the shell.
    ASSERT_EQ(record.descriptors.size(), 3u) << "only standard input, output and error are open";
    EXPECT_TRUE(record.descriptors.at(0).starts_with("pipe:"));
    EXPECT_TRUE(record.descriptors.at(1).starts_with("pipe:"));
    EXPECT_EQ(record.descriptors.at(2), "/dev/null");
  }
  // The second engine holds none of the first one's pipes.
  EXPECT_NE(second[0].descriptors.at(0), first[0].descriptors.at(0));
  EXPECT_NE(second[0].descriptors.at(1), first[0].descriptors.at(1));
}

// Each hold request waits until release. The test expects the replies to come back in the order c,
// b, a and then release, yet each must still reach its own name.
TEST_F(EngineBridgeTest, RepliesReachTheirOwnRequestsInWhateverOrderTheyCome) {
  request("a", "hold", "pour a");
  request("b", "hold", JsonValue{{"for", "b"}});
  request("c", "hold", 3);
  request("release", "release");
  EXPECT_EQ(log_->answer("release"), "ok null");
  EXPECT_EQ(log_->answer("a"), R"(ok "pour a")");
  EXPECT_EQ(log_->answer("b"), R"(ok {"for":"b"})");
  EXPECT_EQ(log_->answer("c"), "ok 3");
  std::vector<std::string> order;
  for (const auto& entry : log_->entries()) order.push_back(entry.request);
  EXPECT_EQ(order, (std::vector<std::string>{"c", "b", "a", "release"}));
}

TEST_F(EngineBridgeTest, EventsReachTheRequestsChannelInOrderBeforeItsReply) {
  const JsonValue events = JsonValue::array({{{"stage", "tải"}, {"percent", 0}},
                                             {{"stage", "tải"}, {"percent", 50}},
                                             {{"stage", "xong"}, {"percent", 100}}});
  // The events go to channel 4 ahead of the "done" reply. Their keys come out sorted, so stage
  // follows percent.
  request("with channel", "events", events, log_->channel(4));
  ASSERT_EQ(log_->answer("with channel"), R"(ok "done")");
  // A request without a channel, as the updater makes: its events are dropped.
  request("without channel", "events", events);
  ASSERT_EQ(log_->answer("without channel"), R"(ok "done")");

  std::vector<std::string> arrived;
  for (const auto& entry : log_->entries()) {
    arrived.push_back(entry.channel ? "channel " + std::to_string(*entry.channel) + ": " + entry.text
                                    : entry.request + ": " + entry.text);
  }
  EXPECT_EQ(arrived, (std::vector<std::string>{
                         R"(channel 4: {"percent":0,"stage":"tải"})",
                         R"(channel 4: {"percent":50,"stage":"tải"})",
                         R"(channel 4: {"percent":100,"stage":"xong"})",
                         R"(with channel: ok "done")",
                         R"(without channel: ok "done")",
                     }));
}

TEST_F(EngineBridgeTest, ALostEngineFailsEveryWaitingRequestAndTheNextRequestStartsANewOne) {
  // engine_pid starts the engine and takes number 1 with a "pid" request. "a", "b" and "c" then
  // take 2, 3 and 4, and "c" makes the engine exit.
  const int first_pid = engine_pid(*bridge_);
  ASSERT_NE(first_pid, 0);
  request("a", "never");
  request("b", "never");
  request("c", "exit");
  EXPECT_EQ(log_->answer("a"), kStopped);
  EXPECT_EQ(log_->answer("b"), kStopped);
  EXPECT_EQ(log_->answer("c"), kStopped);

  // This starts a second engine, and its pid request takes number 5, so the count is not reset
  // when an engine is replaced.
  const int second_pid = engine_pid(*bridge_);
  EXPECT_NE(second_pid, 0);
  EXPECT_NE(second_pid, first_pid);
  const auto records = folders_.engine_records();
  ASSERT_EQ(records.size(), 2u);
  // Numbers go on from where the lost engine stopped.
  EXPECT_EQ(records[1].lines, std::vector<std::string>{R"({"id":5,"method":"pid","params":null})"});
}

TEST_F(EngineBridgeTest, ALastReplyWithoutItsLineFeedIsRoutedBeforeTheRestFail) {
  request("a", "never");                                         // number 1
  // Has the engine write a reply for number 1 with no final line feed and then exit. The reader
  // must route that unfinished line at end of output before it fails what is left, so "a" gets
  // "cuối" and only "b" gets kStopped.
  request("b", "exit", JsonValue{{"write", R"({"id":1,"ok":"cuối"})"}});  // number 2
  EXPECT_EQ(log_->answer("a"), R"(ok "cuối")");
  EXPECT_EQ(log_->answer("b"), kStopped);
}

TEST_F(EngineBridgeTest, LinesEndedByCrLfAndALineOfSeveralMegabytesAreReadWhole) {
  // Two CRLF-ended lines: an event for channel 1, then the reply. The expected texts carry no
  // trailing carriage return.
  request("crlf", "write", "{\"event\":{\"n\":1},\"id\":1}\r\n{\"id\":1,\"ok\":\"crlf\"}\r\n", log_->channel(1));
  EXPECT_EQ(log_->answer("crlf"), R"(ok "crlf")");
  ASSERT_EQ(log_->entries().size(), 2u);
  EXPECT_EQ(log_->entries()[0].text, R"({"n":1})");

  // A reply holding a 6,000,000-character string must come through as one line, not split and not
  // cut off.
  request("big", "big", 6'000'000);
  EXPECT_EQ(log_->answer("big"), "ok \"" + std::string(6'000'000, 'x') + "\"");
}

TEST_F(EngineBridgeTest, AReadyLineOfAnotherProtocolFailsTheWaitingRequestsAndTheEngineGoesOnServing) {
  request("a", "never");
  // A ready line for protocol 2 against the shell's protocol 1 fails "a" and also "b", the request
  // that wrote it.
  request("b", "write", "{\"ready\":{\"protocol\":2,\"version\":\"9.0.0\"}}\n");
  const std::string mismatch =
      "error Động cơ dùng giao thức 2, vỏ cần giao thức 1. Bạn cần cài bản ứng dụng mới.";
  EXPECT_EQ(log_->answer("a"), mismatch);
  EXPECT_EQ(log_->answer("b"), mismatch);
  request("c", "echo", "vẫn chạy");
  EXPECT_EQ(log_->answer("c"), R"(ok "vẫn chạy")");
  // The engine is kept after the mismatch: "c" is served by it and no second record appears.
  EXPECT_EQ(folders_.engine_records().size(), 1u);
}

TEST(EngineBridgeStartTest, AMissingEngineIsNamedWithItsPathAndFoundOnceItIsBack) {
  EngineFolders folders;
  const auto program = folders.root / "engine" / "clipmora-engine";
  // Points the bridge at a path that does not exist yet, under the test's own root.
  folders.paths.engine_executable = program;
  auto bridge = new_engine_bridge(folders.paths);
  auto log = std::make_shared<RequestLog>();
  const std::string missing = "error Không tìm thấy động cơ tại " + program.string() + ".";

  request_engine(*bridge, "echo", nullptr, std::nullopt, log->answer_to("missing"));
  EXPECT_EQ(log->answer("missing"), missing);
  // A directory at that path gets the same not-found answer as no file at all.
  std::filesystem::create_directory(program);  // a folder is no program either
  request_engine(*bridge, "echo", nullptr, std::nullopt, log->answer_to("folder"));
  EXPECT_EQ(log->answer("folder"), missing);

  std::filesystem::remove(program);
  std::filesystem::create_symlink(CLIPMORA_FAKE_ENGINE_PATH, program);
  request_engine(*bridge, "echo", "đã có", std::nullopt, log->answer_to("back"));
  EXPECT_EQ(log->answer("back"), R"(ok "đã có")");
  const auto records = folders.engine_records();
  ASSERT_EQ(records.size(), 1u);
  // Number 3, because the two failed requests already used 1 and 2 even though no engine started.
  EXPECT_EQ(records[0].lines, std::vector<std::string>{R"({"id":3,"method":"echo","params":"đã có"})"});
}

// The engine's output ends between the look that finds the engine able to
// answer and the registration of the next request: the starter hands an
// engine that closes its output over only once its reader has seen the end
// and failed what waited. The engine goes on reading its input, so a line
// written to it would be taken and never answered.
TEST(EngineBridgeStartTest, ARequestRegisteredAsTheEnginesOutputEndsFailsAtOnceAndTheNextOneStartsANewEngine) {
  EngineFolders folders;
  const auto close_output = folders.paths.data_dir / "close-output";
  std::ofstream(close_output).close();
  // Starter used in place of the default. When the marker file exists, it holds the new engine
  // back until the engine's reader has finished, then hands the bridge an engine whose output has
  // already ended.
  auto start = [&](const EnginePaths& paths, std::shared_ptr<PendingRequests> pending) {
    // Checked before the start, so the engine and the starter agree on whether this is the run
    // that closes its output.
    const bool closes_output = std::filesystem::exists(close_output);
    auto engine = start_engine_process(paths, std::move(pending));
    if (engine && closes_output) {
      EXPECT_TRUE(engine->reader->wait_until_finished(std::chrono::steady_clock::now() + kPatience));
    }
    return engine;
  };
  auto bridge = new_engine_bridge(folders.paths, start);
  auto log = std::make_shared<RequestLog>();
  request_engine(*bridge, "echo", "một", std::nullopt, log->answer_to("as the output ends"));
  // Takes number 1 and is refused at once with kStopped, without being written.
  EXPECT_EQ(log->answer("as the output ends"), kStopped);

  // With the marker gone, the next start returns a normal engine.
  std::filesystem::remove(close_output);
  request_engine(*bridge, "echo", "hai", std::nullopt, log->answer_to("next"));
  EXPECT_EQ(log->answer("next"), R"(ok "hai")");
  const auto records = folders.engine_records();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_TRUE(records[0].lines.empty()) << "the refused request was written to the engine that cannot answer";
  // Number 2, carried on from the refused request.
  EXPECT_EQ(records[1].lines, std::vector<std::string>{R"({"id":2,"method":"echo","params":"hai"})"});
}

TEST(EngineBridgeStartTest, AProgramThatCannotRunIsReportedWithTheSystemsReason) {
  EngineFolders folders;
  const auto program = folders.root / "engine" / "clipmora-engine";
  std::ofstream(program) << "not a program";
  // Read and write only, with no execute bit, so the file exists but starting it fails.
  std::filesystem::permissions(program, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  folders.paths.engine_executable = program;
  auto bridge = new_engine_bridge(folders.paths);
  auto log = std::make_shared<RequestLog>();
  request_engine(*bridge, "echo", nullptr, std::nullopt, log->answer_to("a"));
  const std::string answer = log->answer("a");
  EXPECT_TRUE(answer.starts_with("error Không khởi động được động cơ: ")) << answer;
  // Checks that some reason follows the fixed prefix, so the prefix alone would fail the test.
  EXPECT_GT(answer.size(), std::string("error Không khởi động được động cơ: ").size()) << answer;
}

// An engine that stops giving output but goes on running can never answer:
// its requests fail at once, and the next request replaces it.
TEST_F(EngineBridgeTest, AnEngineWhoseOutputEndedWhileItRunsIsStoppedAndReplaced) {
  // The test expects "close_output" and "garble" to end in the same way: the requests fail, the
  // old process keeps running until the next request, and then the old process is stopped.
  for (const std::string method : {"close_output", "garble"}) {
    SCOPED_TRACE(method);
    const int old_pid = engine_pid(*bridge_);
    ASSERT_NE(old_pid, 0);
    request(method + " waiting", "never");
    request(method, method);
    EXPECT_EQ(log_->answer(method + " waiting"), kStopped);
    EXPECT_EQ(log_->answer(method), kStopped);
    // Checked straight after the answers, so failing the requests must not wait for the old engine
    // to be stopped.
    ASSERT_TRUE(process_exists(old_pid)) << "the engine still runs";

    const int new_pid = engine_pid(*bridge_);
    EXPECT_NE(new_pid, 0);
    EXPECT_NE(new_pid, old_pid);
    // Polls, because the old engine may take time to go away after the new one starts.
    EXPECT_TRUE(eventually([&] { return !process_exists(old_pid); })) << "the old engine was stopped";
  }
}

TEST_F(EngineBridgeTest, ALineThatCannotBeWrittenFailsItsRequestAndTheNextRequestStartsANewEngine) {
  const int old_pid = engine_pid(*bridge_);
  request("held", "hold");
  // After this, the engine no longer reads its input, so the next line written to it fails.
  request("close", "close_input");
  ASSERT_EQ(log_->answer("close"), "ok null");

  request("unsent", "echo");
  const std::string unsent = log_->answer("unsent");
  // The system's reason for the failed write must follow the fixed prefix.
  EXPECT_TRUE(unsent.starts_with("error Không gửi được lệnh tới động cơ: ")) << unsent;
  EXPECT_GT(unsent.size(), std::string("error Không gửi được lệnh tới động cơ: ").size()) << unsent;
  EXPECT_EQ(log_->answer("held"), kStopped);
  // Checked at once, without polling, so the old engine must already be gone when these answers
  // come.
  EXPECT_FALSE(process_exists(old_pid));

  const int new_pid = engine_pid(*bridge_);
  EXPECT_NE(new_pid, 0);
  EXPECT_NE(new_pid, old_pid);
}

TEST_F(EngineBridgeTest, ShutdownStopsTheEngineFailsTheWaitingRequestsAndRefusesLaterOnes) {
  const int pid = engine_pid(*bridge_);
  request("a", "never");
  request("b", "hold");
  shutdown_engine(*bridge_);
  EXPECT_EQ(log_->answer("a"), kShuttingDown);
  EXPECT_EQ(log_->answer("b"), kShuttingDown);
  EXPECT_FALSE(process_exists(pid));

  request("later", "echo");
  EXPECT_EQ(log_->answer("later"), kShuttingDown);
  // A second shutdown must start no engine and answer nothing again, which the count of one per
  // name below checks.
  shutdown_engine(*bridge_);  // the exit handler after an update's shutdown
  EXPECT_EQ(folders_.engine_records().size(), 1u);
  for (const char* name : {"a", "b", "later"}) EXPECT_EQ(log_->answer_count(name), 1u) << name;
}

TEST_F(EngineBridgeTest, ShutdownWithoutAnEngineFailsNothingAndStartsNone) {
  // Shutdown before any request: no engine exists, so nothing is answered.
  shutdown_engine(*bridge_);
  EXPECT_TRUE(log_->entries().empty());
  request("later", "echo");
  EXPECT_EQ(log_->answer("later"), kShuttingDown);
  // No record means shutdown also blocks later requests from starting an engine.
  EXPECT_TRUE(folders_.engine_records().empty());
}

TEST_F(EngineBridgeTest, RequestsStillWaitingWhenTheBridgeGoesAreAnswered) {
  request("a", "never");
  ASSERT_NE(engine_pid(*bridge_), 0);  // "a" has been written
  // Dropping the last reference to the bridge must still give "a" exactly the answer a lost engine
  // gives.
  bridge_.reset();
  EXPECT_EQ(log_->answer("a"), kStopped);
}

TEST_F(EngineBridgeTest, ACallerCanWaitForTheOutcomeOnItsOwnThread) {
  // request_engine_and_wait blocks its caller, so it runs on a thread of its own.
  auto waiting = std::async(std::launch::async,
                            [&] { return request_engine_and_wait(*bridge_, "echo", JsonValue{{"activeRenderJobs", 0}}); });
  ASSERT_TRUE(await_in_time(waiting, kPatience, [&] { shutdown_engine(*bridge_); }));
  auto outcome = waiting.get();
  // The outcome holds the result on success; on failure error() gives its message.
  ASSERT_TRUE(outcome) << outcome.error();
  EXPECT_EQ(*outcome, (JsonValue{{"activeRenderJobs", 0}}));
}

}  // namespace
}  // namespace clipmora::testing
