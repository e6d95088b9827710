/*
 * Checks the helpers behind the file dialogs against exact expected values: reading dialog options
 * from a command's arguments, building a case-blind glob from a filter extension, and turning the
 * chosen paths into the JSON answer.
 */
#include "gtk/file_dialogs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/fake_app.h"

namespace clipmora {
namespace {

TEST(FileDialogOptionsTest, OptionsAreReadWithTheirDefaultsAndMistypedOnesAreRefused) {
  // Only app.invocation is used below, to wrap a command name and its arguments the way the dialog
  // helpers receive them.
  testing::FakeApp app({"/data", "/data", "/bin"});

  // Null arguments mean no options at all: every field keeps its default, with no title and no
  // filters.
  auto none = read_file_dialog_options(app.invocation("dialog_open", nullptr));
  ASSERT_TRUE(none.ok());
  EXPECT_FALSE(none->title.has_value());
  EXPECT_FALSE(none->multiple);
  EXPECT_FALSE(none->directory);
  EXPECT_TRUE(none->filters.empty());

  auto full = read_file_dialog_options(app.invocation(
      "dialog_open", {{"title", "Chọn video"}, {"defaultPath", "/home/a"}, {"multiple", true}, {"directory", false},
                      {"filters", {{{"name", "Video"}, {"extensions", {"mp4", "mov"}}}}}}));
  ASSERT_TRUE(full.ok());
  EXPECT_EQ(full->title, "Chọn video");
  EXPECT_EQ(full->default_path, "/home/a");
  EXPECT_TRUE(full->multiple);
  ASSERT_EQ(full->filters.size(), 1u);
  EXPECT_EQ(full->filters[0].name, "Video");
  EXPECT_EQ(full->filters[0].extensions, (std::vector<std::string>{"mp4", "mov"}));

  // Each bad value is wrong in one way: a string for a boolean, a filter without extensions, a
  // number for the title, or arguments that are not an object. Each is refused with the sentence
  // that names the command.
  for (const JsonValue& bad : {JsonValue({{"multiple", "yes"}}), JsonValue({{"filters", {{{"name", "Video"}}}}}),
                               JsonValue({{"title", 3}}), JsonValue("mp4")}) {
    auto refused = read_file_dialog_options(app.invocation("dialog_save", bad));
    ASSERT_FALSE(refused.ok()) << bad.dump();
    EXPECT_TRUE(refused.error().starts_with("Tham số của lệnh dialog_save không hợp lệ: ")) << refused.error();
  }
}

// Each letter becomes a bracket pair of its lower and upper case, so mp4 gives *.[mM][pP]4. Glob
// characters such as * and [ are bracketed alone, so they match only themselves. An empty
// extension leaves the bare *. pattern.
TEST(FileDialogFilterTest, AnExtensionMatchesInAnyLetterCaseAndGlobCharactersStandForThemselves) {
  struct Case {
    std::string extension;
    std::string pattern;
  };
  const std::vector<Case> cases = {
      {"mp4", "*.[mM][pP]4"},
      {"MOV", "*.[mM][oO][vV]"},
      {"tar.gz", "*.[tT][aA][rR].[gG][zZ]"},
      {"a*", "*.[aA][*]"},
      {"[x]", "*.[[][xX][]]"},
      {"", "*."},
  };
  for (const auto& c : cases) EXPECT_EQ(extension_pattern(c.extension), c.pattern) << c.extension;
}

// An empty choice answers null whatever the multiple flag is. The flag decides whether one path
// comes back as a string or as a one-element list. One non-UTF-8 path refuses the whole answer,
// and the message shows the bad byte as U+FFFD.
TEST(ChosenPathsTest, NoChoiceIsNullOneChoiceAPathAndSeveralAListButAPathThatIsNotUtf8IsRefused) {
  EXPECT_EQ(chosen_paths_answer({}, false).value(), JsonValue(nullptr));
  EXPECT_EQ(chosen_paths_answer({}, true).value(), JsonValue(nullptr));
  EXPECT_EQ(chosen_paths_answer({"/home/a/Video 1.mp4"}, false).value(), JsonValue("/home/a/Video 1.mp4"));
  EXPECT_EQ(chosen_paths_answer({"/home/a/1.mp4"}, true).value(), JsonValue({"/home/a/1.mp4"}));
  EXPECT_EQ(chosen_paths_answer({"/a/1.mp4", "/a/cá.mp4"}, true).value(), JsonValue({"/a/1.mp4", "/a/cá.mp4"}));
  auto refused = chosen_paths_answer({"/a/ok.mp4", "/a/\xff.mp4"}, true);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "Đường dẫn đã chọn không phải văn bản UTF-8: /a/\uFFFD.mp4");
}

}  // namespace
}  // namespace clipmora
