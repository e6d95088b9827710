// The editable prompt texts and their file.

#include "ai/prompt_templates.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/ai_fixtures.h"
#include "support/project_fixtures.h"

namespace clipmora::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

class PromptTemplatesTest : public ::testing::Test {
 protected:
  // The prompts file sits at settings/prompts.json under the data folder, the same place the store
  // writes.
  std::filesystem::path prompts_file() const { return folders_.data() / "settings" / "prompts.json"; }
  void write_file(const std::string& text) {
    std::filesystem::create_directories(prompts_file().parent_path());
    // Writing raw text lets tests plant malformed files, or files with duplicate members, that the
    // store itself would not produce.
    std::ofstream(prompts_file()) << text;
  }

  AiTestFolders folders_;
  // The store shares the data folder, so store_prompt_template writes the file that
  // list_prompt_templates and read_saved_prompts read.
  std::unique_ptr<AiSettingsStore> store_ = folders_.store();
};

TEST(BuiltInPrompts, HaveTheirExactLengthsAndLines) {
  // Exact lengths pin the built-in texts, so any edit to them shows up here. The substrings check
  // that the embedded quotes and blank lines survive.
  EXPECT_EQ(default_prompt_text(PromptKind::correction).size(), 1386u);
  EXPECT_EQ(default_prompt_text(PromptKind::correction_script).size(), 837u);
  EXPECT_EQ(default_prompt_text(PromptKind::plan).size(), 2019u);
  EXPECT_THAT(std::string(default_prompt_text(PromptKind::correction)),
              HasSubstr("Face ID; \"củ\" nghĩa là triệu đồng.\n\nĐọc hết bản chép lời"));
  EXPECT_THAT(std::string(default_prompt_text(PromptKind::plan)),
              HasSubstr("(\"mười bốn củ chín trăm\" thành \"14 củ 900\")"));
  for (PromptKind kind : {PromptKind::correction, PromptKind::correction_script, PromptKind::plan}) {
    // No built-in text ends with a newline, which matters because saved texts are compared after
    // trimming.
    EXPECT_NE(default_prompt_text(kind).back(), '\n');
  }
  EXPECT_EQ(prompt_title(PromptKind::correction), "Prompt sửa chính tả");
  // Both correction kinds share one title.
  EXPECT_EQ(prompt_title(PromptKind::correction_script), "Prompt sửa chính tả");
  EXPECT_EQ(prompt_title(PromptKind::plan), "Prompt lên kế hoạch");
}

TEST_F(PromptTemplatesTest, WithoutAFileEveryKindShowsItsBuiltInText) {
  auto templates = list_prompt_templates(folders_.data());
  ASSERT_TRUE(templates) << templates.error();
  // The list always holds three templates in a fixed order: correction, correction_script, plan.
  ASSERT_EQ(templates->size(), 3u);
  EXPECT_EQ((*templates)[0].kind, PromptKind::correction);
  EXPECT_EQ((*templates)[1].kind, PromptKind::correction_script);
  EXPECT_EQ((*templates)[2].kind, PromptKind::plan);
  for (const auto& view : *templates) {
    EXPECT_EQ(view.text, view.default_text);
    EXPECT_EQ(view.text, default_prompt_text(view.kind));
    EXPECT_FALSE(view.custom);
  }
  // Listing creates the settings folder but no prompts file while nothing is saved.
  EXPECT_TRUE(std::filesystem::is_directory(folders_.data() / "settings"));
  EXPECT_FALSE(std::filesystem::exists(prompts_file()));
}

TEST_F(PromptTemplatesTest, ASavedTextIsTrimmedAndTheBuiltInOrABlankOneResets) {
  ASSERT_TRUE(store_prompt_template(*store_, PromptKind::plan, "  Lên kế hoạch ngắn.\n"));
  // The saved text is trimmed. The file uses a two-space indent and has no trailing newline.
  EXPECT_EQ(file_text(prompts_file()), "{\n  \"plan\": \"Lên kế hoạch ngắn.\"\n}");
  auto templates = list_prompt_templates(folders_.data());
  ASSERT_TRUE(templates);
  EXPECT_EQ((*templates)[2].text, "Lên kế hoạch ngắn.");
  EXPECT_TRUE((*templates)[2].custom);

  ASSERT_TRUE(store_prompt_template(*store_, PromptKind::correction, "Sửa \"đúng\" chính tả."));
  // Members are sorted by key, and inner quotes are escaped.
  EXPECT_EQ(file_text(prompts_file()),
            "{\n  \"correction\": \"Sửa \\\"đúng\\\" chính tả.\",\n  \"plan\": \"Lên kế hoạch ngắn.\"\n}");

  // A text equal to the built-in after trimming resets that kind: the member is removed instead of
  // storing a copy.
  const std::string built_in = "\n" + std::string(default_prompt_text(PromptKind::correction)) + "  ";
  ASSERT_TRUE(store_prompt_template(*store_, PromptKind::correction, built_in));
  // A blank text also resets, leaving "{}". Resetting again with nullopt changes nothing.
  ASSERT_TRUE(store_prompt_template(*store_, PromptKind::plan, "   "));
  EXPECT_EQ(file_text(prompts_file()), "{}");
  ASSERT_TRUE(store_prompt_template(*store_, PromptKind::plan, std::nullopt));
  EXPECT_EQ(file_text(prompts_file()), "{}");
  // Saving leaves no other entries beside prompts.json.
  EXPECT_EQ(folder_entries(prompts_file().parent_path()), std::vector<std::string>{"prompts.json"});
}

TEST_F(PromptTemplatesTest, TheLimitCountsCharactersNotBytes) {
  const std::string vietnamese = [] {
    std::string text;
    // 20000 copies of a three-byte character make 60000 bytes but only 20000 characters, exactly
    // the limit.
    for (int i = 0; i < 20000; ++i) text += "ệ";
    return text;
  }();
  // Surrounding spaces are trimmed before counting, so this text is accepted.
  ASSERT_TRUE(store_prompt_template(*store_, PromptKind::plan, " " + vietnamese + " "));
  EXPECT_EQ((*read_saved_prompts(folders_.data())).at(PromptKind::plan), vietnamese);
  const std::string before = file_text(prompts_file());
  // One more character is refused, and the file is left unchanged.
  auto refused = store_prompt_template(*store_, PromptKind::plan, vietnamese + "a");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "Lời dặn dài quá 20000 ký tự.");
  EXPECT_EQ(file_text(prompts_file()), before);
}

TEST_F(PromptTemplatesTest, MembersThatNameNoKindAreIgnoredAndDroppedAtTheNextSave) {
  // When "plan" appears twice, the last value wins. The unknown member "theme" is ignored.
  write_file(R"({"plan":"A","theme":"dark","plan":"B"})");
  auto saved = read_saved_prompts(folders_.data());
  ASSERT_TRUE(saved) << saved.error();
  EXPECT_EQ(*saved, (SavedPrompts{{PromptKind::plan, "B"}}));
  ASSERT_TRUE(store_prompt_template(*store_, PromptKind::correction_script, "Theo kịch bản."));
  // The next save rebuilds the file from known kinds only, which drops "theme". The key written
  // for correction_script is "correction-script".
  EXPECT_EQ(file_text(prompts_file()), "{\n  \"correction-script\": \"Theo kịch bản.\",\n  \"plan\": \"B\"\n}");
}

TEST_F(PromptTemplatesTest, ABrokenFileStopsListingAndSaving) {
  // The three broken files are a value of the wrong type, text after the object, and an array
  // instead of an object. In each case listing and saving fail with the same message, and saving
  // leaves the file as it was.
  for (const std::string text : {R"({"plan":5})", "{\"plan\":\"a\"} x", "[]"}) {
    write_file(text);
    auto listed = list_prompt_templates(folders_.data());
    ASSERT_FALSE(listed) << text;
    EXPECT_THAT(listed.error(), StartsWith("Tệp lời dặn " + prompts_file().string() + " bị lỗi: ")) << text;
    auto stored = store_prompt_template(*store_, PromptKind::plan, "x");
    ASSERT_FALSE(stored);
    EXPECT_EQ(stored.error(), listed.error());
    EXPECT_EQ(file_text(prompts_file()), text);
  }
  std::filesystem::remove(prompts_file());
  // A folder in place of the file is a read failure, which has a different message prefix from a
  // parse failure.
  std::filesystem::create_directory(prompts_file());
  EXPECT_THAT(list_prompt_templates(folders_.data()).error(), StartsWith("Không đọc được lời dặn đã lưu: "));
}

}  // namespace
}  // namespace clipmora::testing
