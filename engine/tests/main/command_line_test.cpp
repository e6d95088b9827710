// Reading the engine's options, and the Windows command-line splitting.

#include <gtest/gtest.h>

#include "main/command_line.h"

namespace clipmora::testing {
namespace {

struct OptionCase {
  std::vector<std::string> arguments;  // after the program name
  std::string option;
  std::string expected;  // the value, or the message
  bool found;
};

// Only a whole, exact argument matches: "--data-dir=/d" and "--Data-Dir" do not. The next argument
// is taken even when it looks like an option or is empty. A match as the last argument gets the
// missing-value message, not the missing-option one.
TEST(ReadOptionValueTest, TakesTheArgumentAfterTheFirstExactMatch) {
  const std::vector<OptionCase> cases = {
      {{"--data-dir", "/d", "--config-dir", "/c"}, "--config-dir", "/c", true},
      {{"x", "--data-dir", "/d1", "--data-dir", "/d2"}, "--data-dir", "/d1", true},
      {{"--data-dir", "--config-dir", "/c"}, "--data-dir", "--config-dir", true},
      {{"--data-dir", "--config-dir", "/c"}, "--config-dir", "/c", true},
      {{"--data-dir", ""}, "--data-dir", "", true},
      {{}, "--data-dir", "Thiếu tham số --data-dir.", false},
      {{"--data-dir=/d"}, "--data-dir", "Thiếu tham số --data-dir.", false},
      {{"--Data-Dir", "/d"}, "--data-dir", "Thiếu tham số --data-dir.", false},
      {{"/d", "--sfx-dir"}, "--sfx-dir", "Thiếu giá trị cho --sfx-dir.", false},
  };
  for (const auto& [arguments, option, expected, found] : cases) {
    // The program name goes first because the reader never takes element 0 as an option.
    std::vector<std::string> command_line{"clipmora-engine"};
    command_line.insert(command_line.end(), arguments.begin(), arguments.end());
    auto value = read_option_value(command_line, option);
    // Stops on a wrong outcome so that neither *value nor error() is read from the wrong kind of
    // result.
    ASSERT_EQ(value.ok(), found) << expected;
    EXPECT_EQ(found ? *value : value.error(), expected);
  }
}

TEST(ReadOptionValueTest, NeverTakesTheProgramNameAsAnOption) {
  // Here "--data-dir" sits at element 0, the program name, so it counts as absent.
  auto value = read_option_value({"--data-dir", "/d"}, "--data-dir");
  ASSERT_FALSE(value.ok());
  EXPECT_EQ(value.error(), "Thiếu tham số --data-dir.");
}

struct SplitCase {
  std::string command_line;
  std::vector<std::string> arguments;
};

// An empty line gives one empty argument. In the program name, backslashes are literal and a quote
// only toggles. Later, "" inside quotes gives a literal quote; 2n backslashes before a quote give
// n backslashes and the quote toggles, and 2n+1 give n backslashes and a literal quote, so a\\\"b
// becomes a\"b.
TEST(SplitWindowsCommandLineTest, FollowsTheCRunTimeRules) {
  const std::vector<SplitCase> cases = {
      {"", {""}},
      {"engine.exe", {"engine.exe"}},
      {R"("C:\Program Files\a.exe" x)", {R"(C:\Program Files\a.exe)", "x"}},
      {R"(C:\a\"b c".exe x)", {R"(C:\a\b c.exe)", "x"}},  // in the name a quote only toggles
      {"e  a \t b  ", {"e", "a", "b"}},
      {R"(e --data-dir "C:\Users\Nguyen Van A\AppData")", {"e", "--data-dir", R"(C:\Users\Nguyen Van A\AppData)"}},
      {R"(e "")", {"e", ""}},
      {R"(e a""b)", {"e", "ab"}},
      {R"(e "a""b")", {"e", R"(a"b)"}},
      {R"(e a\\b a\b)", {"e", R"(a\\b)", R"(a\b)"}},
      {R"(e a\\"b c")", {"e", R"(a\b c)"}},
      {R"(e a\\\"b)", {"e", R"(a\"b)"}},
      {R"(e a\"b "c\"")", {"e", R"(a"b)", R"(c")"}},
      {R"(e "C:\dir\\" next)", {"e", R"(C:\dir\)", "next"}},
  };
  for (const auto& [command_line, arguments] : cases) {
    // The failing command line is printed with the mismatch.
    EXPECT_EQ(split_windows_command_line(command_line), arguments) << command_line;
  }
}

}  // namespace
}  // namespace clipmora::testing
