// Child processes: their streams, their exit and their ties to the engine.

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <thread>

#include "platform/pipes.h"
#include "platform/process.h"
#include "testing/process_state.h"
#include "testing/waiting.h"

namespace clipmora::testing {
namespace {

using namespace std::chrono_literals;
using ::testing::StartsWith;

// Reads until a read gives zero bytes and returns everything read; a failed read also ends the
// loop, keeping what came before it.
std::string read_all(UniqueFd& fd) {
  std::string text;
  char chunk[4096];
  while (auto got = read_some(fd.get(), chunk, sizeof chunk)) {
    if (*got == 0) break;
    text.append(chunk, *got);
  }
  return text;
}

// Runs `script` through `sh -c` with standard output piped; the extra arguments follow the script,
// so sh gives the first one to $0 and the next to $1.
ProcessCommand shell(const std::string& script, std::vector<std::string> arguments = {}) {
  ProcessCommand command{"sh", {"-c", script}};
  command.arguments.insert(command.arguments.end(), arguments.begin(), arguments.end());
  command.standard_output = StdioMode::pipe;
  return command;
}

TEST(ProcessTest, RunsWithArgumentsAndReportsItsExit) {
  // "một hai" reaches the script as the single argument $1, its space included, because no shell
  // splits it.
  auto child = start_process(shell("printf '%s|' \"$0\" \"$1\"; exit 3", {"zero", "một hai"}));
  ASSERT_TRUE(child) << child.error();
  EXPECT_EQ(read_all(child->standard_output()), "zero|một hai|");
  // A default stop token can never be stopped, so this wait lasts until the child exits.
  auto exit = child->wait({});
  ASSERT_TRUE(exit);
  EXPECT_EQ(exit->exit_code, 3);
  EXPECT_FALSE(exit->succeeded());
}

TEST(ProcessTest, AChildEndedByASignalReportsWhichOne) {
  for (const auto& [signal, name] : {std::pair{SIGKILL, "SIGKILL"}, std::pair{SIGTERM, "SIGTERM"}}) {
    // $$ is the shell itself, so it sends the signal to itself and ends by it.
    auto child = start_process(shell("kill -" + std::to_string(signal) + " $$"));
    ASSERT_TRUE(child) << child.error();
    auto exit = child->wait({});
    ASSERT_TRUE(exit) << exit.error();
    EXPECT_EQ(exit->signal, signal);
    EXPECT_FALSE(exit->succeeded());
    EXPECT_EQ(signal_name(exit->signal), name);
  }
}

TEST(ProcessTest, PipesTheStreamsAskedForAndGivesTheNullDeviceOtherwise) {
  auto command = shell("cat; echo err >&2");
  command.standard_input = StdioMode::pipe;
  command.standard_error = StdioMode::pipe;
  auto child = start_process(command);
  ASSERT_TRUE(child) << child.error();
  ASSERT_TRUE(write_all(child->standard_input().get(), "ping"));
  // Closing the pipe gives cat end of input; without it cat would wait and the read below would
  // never finish.
  child->standard_input().reset();
  EXPECT_EQ(read_all(child->standard_output()), "ping");
  EXPECT_EQ(read_all(child->standard_error()), "err\n");

  // Standard input is not piped here, so cat reads empty input, ends at once, and only "done" is
  // written.
  auto quiet = start_process(shell("cat; echo done"));  // standard input reads as empty at once
  ASSERT_TRUE(quiet);
  EXPECT_EQ(read_all(quiet->standard_output()), "done\n");
}

TEST(ProcessTest, ChildInheritsNoDescriptorOfTheEngine) {
  // A copy of standard error at descriptor 50 or above, left open across exec; the child's shell
  // must still list only 0, 1 and 2.
  UniqueFd inheritable(fcntl(STDERR_FILENO, F_DUPFD, 50));  // deliberately without close-on-exec
  ASSERT_TRUE(inheritable.is_open());
  auto child = start_process(shell("ls /proc/$$/fd"));
  ASSERT_TRUE(child) << child.error();
  EXPECT_EQ(read_all(child->standard_output()), "0\n1\n2\n");
}

TEST(ProcessTest, ReplacesPathOnlyWhenAsked) {
  auto command = shell("printf %s \"$PATH\"");
  command.path_variable = "/opt/tools:/usr/bin:/bin";
  auto child = start_process(command);
  ASSERT_TRUE(child);
  EXPECT_EQ(read_all(child->standard_output()), "/opt/tools:/usr/bin:/bin");
}

TEST(ProcessTest, MissingProgramFailsToStart) {
  // A name without a slash is looked up through PATH; when nothing is found the error is the text
  // of ENOENT.
  auto missing = start_process(ProcessCommand{"clipmora-no-such-program", {}});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), std::generic_category().message(ENOENT));
  EXPECT_FALSE(start_process(ProcessCommand{"/no/such/file", {}}));
}

TEST(ProcessTest, AProgramIsFoundWhereItsStartLooksForIt) {
  EXPECT_TRUE(program_found("sh"));  // through PATH
  EXPECT_TRUE(program_found("/bin/sh"));
  EXPECT_FALSE(program_found("clipmora-no-such-program"));
  EXPECT_FALSE(program_found("/no/such/file"));
  // /tmp exists but is a folder, so it does not count as a program; the empty name is never found.
  EXPECT_FALSE(program_found("/tmp"));  // a folder is no program
  EXPECT_FALSE(program_found(""));
}

TEST(ProcessTest, AStopRequestKillsTheChildItWaitsFor) {
  auto child = start_process(ProcessCommand{"sleep", {"300"}});
  ASSERT_TRUE(child);
  // The stop request may come before the wait begins or while it runs: the
  // child is killed either way.
  std::stop_source stop;
  std::thread canceller([&] { stop.request_stop(); });
  auto exit = child->wait(stop.get_token());
  canceller.join();
  ASSERT_TRUE(exit);
  // A child stopped through the token is killed with SIGKILL, not asked to end.
  EXPECT_EQ(exit->signal, SIGKILL);
}

TEST(ProcessTest, DroppingARunningChildKillsIt) {
  int pid;
  {
    auto child = start_process(ProcessCommand{"sleep", {"300"}});
    ASSERT_TRUE(child);
    pid = child->pid();
    // A 20 ms wait on a 300-second sleep succeeds without an exit: a successful result holding an
    // empty optional.
    auto still_running = child->wait_for(20ms);
    ASSERT_TRUE(still_running);
    EXPECT_FALSE(still_running->has_value());
  }
  // Leaving the scope destroyed the ChildProcess while its program still ran; the process must be
  // gone afterwards.
  EXPECT_TRUE(process_has_ended(pid));
}

// The first line the child writes: here the id of a process it started.
int first_line_number(UniqueFd& fd) {
  std::string line;
  char c;
  while (auto got = read_some(fd.get(), &c, 1)) {
    if (*got == 0 || c == '\n') break;
    line.push_back(c);
  }
  // Gives 0 when nothing was read before end of input or a failed read, so the caller's ASSERT_GT
  // catches a child that printed nothing.
  return line.empty() ? 0 : std::stoi(line);
}

TEST(ProcessTest, AChildInItsOwnGroupTakesWhatItStartedWithItWhenKilled) {
  const struct {
    const char* how;
    std::function<void(std::optional<ChildProcess>&)> end;
  } endings[] = {
      {"killed", [](std::optional<ChildProcess>& child) { child->kill(); (void)child->wait({}); }},
      {"stopped while waited for",
       [](std::optional<ChildProcess>& child) {
         std::stop_source stop;
         stop.request_stop();
         (void)child->wait(stop.get_token());
       }},
      {"dropped", [](std::optional<ChildProcess>& child) { child.reset(); }},
  };
  for (const auto& ending : endings) {
    // The shell starts sleep in the background, prints its pid through $! and waits, so ending
    // only the shell would leave the sleep running.
    auto command = shell("sleep 300 >/dev/null & echo $!; wait");
    // The child leads a process group of its own, so each of the three endings must also take the
    // background sleep with it.
    command.own_process_group = true;
    auto started = start_process(command);
    ASSERT_TRUE(started) << started.error();
    // Held in an optional so that the "dropped" ending can destroy the child with reset() while it
    // runs.
    std::optional<ChildProcess> child(std::move(*started));
    const int grandchild = first_line_number(child->standard_output());
    ASSERT_GT(grandchild, 0) << ending.how;
    ending.end(child);
    EXPECT_TRUE(process_ends_within(grandchild, kPatience)) << ending.how;
    // A grandchild that outlived its ending is killed here, so a failed case leaves no sleep
    // behind.
    if (!process_has_ended(grandchild)) ::kill(grandchild, SIGKILL);
  }
}

TEST(ProcessTest, WithoutAGroupOfItsOwnOnlyTheChildIsKilled) {
  auto child = start_process(shell("sleep 300 >/dev/null & echo $!; wait"));
  ASSERT_TRUE(child) << child.error();
  const int grandchild = first_line_number(child->standard_output());
  ASSERT_GT(grandchild, 0);
  child->kill();
  auto exit = child->wait({});
  ASSERT_TRUE(exit);
  EXPECT_EQ(exit->signal, SIGKILL);
  // Without a group of its own only the shell is killed; the sleep lives on and is killed by hand
  // below.
  EXPECT_FALSE(process_has_ended(grandchild));
  ::kill(grandchild, SIGKILL);
}

TEST(ProcessDeathTest, ChildrenDoNotOutliveTheEngine) {
  // In the threadsafe style the death statement runs in a new run of this program started by this
  // one, so its getppid() equals this process's getpid() and both build the same file name.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The dying process is a fresh run of this test program, started by this one.
  auto pid_file = [](int test_process) {
    return std::filesystem::temp_directory_path() / ("clipmora-orphan-" + std::to_string(test_process));
  };
  EXPECT_EXIT(
      {
        auto child = start_process(ProcessCommand{"sleep", {"300"}});
        if (!child) _exit(1);
        std::ofstream(pid_file(getppid())) << child->pid();
        _exit(0);  // the engine ends abruptly, its child still running
      },
      ::testing::ExitedWithCode(0), "");
  int pid = 0;
  std::ifstream(pid_file(getpid())) >> pid;
  std::filesystem::remove(pid_file(getpid()));
  ASSERT_GT(pid, 0);
  // The sleep started by the run that exited abruptly must end on its own, with no one left to
  // kill it.
  EXPECT_TRUE(process_ends_within(pid, kPatience));
}

}  // namespace
}  // namespace clipmora::testing
