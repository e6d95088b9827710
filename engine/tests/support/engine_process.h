#pragma once

// The real engine program as a child process, driven through its pipes the
// way the shell drives it: lines to its standard input, lines read from its
// standard output with a time limit, its standard error collected, its exit
// status awaited.

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/process.h"
#include "testing/waiting.h"

namespace clipmora::testing {

// The engine's first line.
inline constexpr const char* kEngineReadyLine = R"({"ready":{"protocol":1,"version":"0.2.21"}})";

class EngineProcess {
 public:
  // Starts the engine with these arguments after the program name.
  static EngineProcess start(const std::vector<std::string>& arguments);
  // Starts another line-based program the same way (a stand-in for the engine).
  static EngineProcess start_program(const std::string& program, const std::vector<std::string>& arguments);
  // Starts it with its data, configuration and sound-effect folders as
  // `root`/data, `root`/config and `root`/sfx (not created beforehand). A
  // configuration folder without deployment.json gets one whose update
  // server is a closed port of 127.0.0.1.
  static EngineProcess start_in(const std::filesystem::path& root);
  // The arguments start_in passes.
  static std::vector<std::string> folder_arguments(const std::filesystem::path& root);

  EngineProcess(EngineProcess&&) noexcept;
  EngineProcess& operator=(EngineProcess&&) = delete;
  // Kills the engine if it still runs.
  ~EngineProcess();

  // Writes the line and a line feed to the engine's standard input.
  void send_line(std::string_view line);
  // Writes the bytes as they are. Writing after the engine has closed its
  // input is not an error here.
  void send_bytes(std::string_view bytes);
  // Ends the engine's input.
  void close_input();
  // Stops reading the engine's output: its writes fail from then on.
  void close_output();
  // Sends the engine a signal (SIGTERM, SIGINT, SIGKILL).
  void send_signal(int signal);

  // The next output line without its line feed; nothing when the output has
  // ended or no whole line came within `timeout`.
  std::optional<std::string> read_line(std::chrono::milliseconds timeout = kPatience);
  // Every further output line until the output ends, or until `timeout`.
  std::vector<std::string> read_remaining_lines(std::chrono::milliseconds timeout = kPatience);

  // What the engine has written to its standard error so far.
  std::string standard_error() const;
  // Waits until the standard error holds `count` line feeds; its text then.
  std::string wait_for_standard_error_lines(std::size_t count, std::chrono::milliseconds timeout = kPatience);

  // The engine's process id (its figures in /proc, for benchmarks).
  int pid() const { return child_.pid(); }

  // The exit, once the engine has ended within `timeout`.
  std::optional<ProcessExit> wait_for_exit(std::chrono::milliseconds timeout = kPatience);

 private:
  struct ErrorText {
    mutable std::mutex mutex;
    std::condition_variable grew;
    std::string text;
  };

  explicit EngineProcess(ChildProcess child);

  ChildProcess child_;
  std::string pending_output_;
  bool output_ended_ = false;
  std::shared_ptr<ErrorText> error_text_;
  std::thread error_reader_;
};

}  // namespace clipmora::testing
