// Edit plan validation, and saving the final plan.

#include "plans/plan_validation.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "json/json_record.h"
#include "storage/plan_document.h"
#include "support/project_fixtures.h"
#include "testing/temp_folder.h"

namespace clipmora::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::StartsWith;

// One input to check_text_limits with the reason it should return; std::nullopt means the text
// passes every rule.
struct TextCase {
  std::string text;
  std::optional<std::string_view> reason;
};

// check_text_limits(text, character limit, word limit) first trims edge whitespace, U+3000
// included, and reports blank text before anything else. The 49 '<' case gets the length reason,
// not the formatting one, so length is checked before forbidden characters.
TEST(CheckTextLimitsTest, AppliesTheRulesInOrderAfterTrimming) {
  // This text takes more than 48 bytes in UTF-8 yet passes a limit of 48, so the limit counts
  // characters, not bytes; one more character fails.
  const std::string forty_eight = "Giảm giá sốc hôm nay chỉ còn 99 nghìn đồng thôi!";  // 48 characters
  const std::vector<TextCase> hook_cases = {
      {"", "bị rỗng"},
      {" \n\t\u3000", "bị rỗng"},
      {forty_eight, std::nullopt},
      {"\n " + forty_eight + " \n", std::nullopt},
      {forty_eight + "x", "vượt giới hạn ký tự"},
      {"a b c d e f g h i j k l", std::nullopt},
      {"a b c d e f g h i j k l m", "vượt giới hạn số chữ"},
      {"a   b", std::nullopt},
      {"a \t b", "chứa ký tự định dạng không được phép"},
      {"dòng\nhai", "chứa ký tự định dạng không được phép"},
      {"a<b", "chứa ký tự định dạng không được phép"},
      {"{x}", "chứa ký tự định dạng không được phép"},
      {"a\\b", "chứa ký tự định dạng không được phép"},
      {"a\x7f", "chứa ký tự định dạng không được phép"},
      {"a\u0085b", "chứa ký tự định dạng không được phép"},  // NEL separates words and is a C1 control
      {std::string(49, '<'), "vượt giới hạn ký tự"},
  };
  for (const auto& [text, reason] : hook_cases) EXPECT_EQ(check_text_limits(text, 48, 12), reason) << text;
  // Counting is by code point, so a letter plus its combining accent is two characters and fails a
  // limit of 1.
  EXPECT_EQ(check_text_limits("e\u0301", 1, 4), "vượt giới hạn ký tự");  // a combining mark counts
  // Five words against a word limit of four fail on the word rule; the character limit of 28 is
  // not reached.
  EXPECT_EQ(check_text_limits("một hai ba bốn năm", 28, 4), "vượt giới hạn số chữ");
}

// The smallest plan with no findings: schema 1, one source of 10'000 ms and one 0–5'000 ms segment
// with a reason. The other tests copy it and break one part.
EditPlan sound_plan() {
  EditPlan plan;
  plan.schema_version = 1;
  plan.sources = {SourceVideo{"v1", "/v1.mp4", "v1.mp4", 10'000, true, 1080, 1920}};
  plan.segments = {EditSegment{"v1", 0, 5'000, "mở đầu"}};
  return plan;
}

// Keeps the codes in order, so ElementsAre checks both which rules fired and in what sequence.
std::vector<std::string> codes(const std::vector<PlanIssue>& issues) {
  std::vector<std::string> out;
  for (const auto& issue : issues) out.push_back(issue.code);
  return out;
}

TEST(CollectEditPlanIssuesTest, ASoundPlanHasNoFindingAndEmptyListsTwo) {
  EXPECT_THAT(collect_edit_plan_issues(sound_plan()), IsEmpty());
  EditPlan empty;
  empty.schema_version = 1;
  // An empty plan reports both plan-wide gaps, sources before segments, instead of stopping at the
  // first.
  EXPECT_THAT(codes(collect_edit_plan_issues(empty)), ElementsAre("NO_SOURCES", "NO_SEGMENTS"));

  // Only version 1 is accepted; a mismatch is one plan-wide issue, so its segment_index stays
  // empty.
  EditPlan other_version = sound_plan();
  other_version.schema_version = 2;
  auto issues = collect_edit_plan_issues(other_version);
  ASSERT_EQ(issues.size(), 1u);
  EXPECT_EQ(issues[0].message, "Phiên bản lược đồ 2 không được hỗ trợ; yêu cầu phiên bản 1.");
  EXPECT_EQ(issues[0].segment_index, std::nullopt);
}

TEST(CollectEditPlanIssuesTest, ChecksEverySegmentInOrderWithItsIndex) {
  EditPlan plan = sound_plan();
  // Both sources use the id "v1" and the later entry is the one used, so the duration is 20'000
  // ms. That is why 0–20'000 passes and 0–20'001 fails.
  plan.sources.push_back(SourceVideo{"v1", "/again.mp4", "again.mp4", 20'000, true, 1, 1});  // the later one counts
  plan.segments = {
      EditSegment{"missing", 9, 1, " "},        // only the source is reported
      EditSegment{"v1", 5'000, 5'000, "x"},     // range
      EditSegment{"v1", 0, 20'000, "x"},        // ends exactly at the duration
      EditSegment{"v1", 0, 20'001, "x"},        // one millisecond past it
      EditSegment{"v1", 30'000, 25'000, "\t"},  // range, bounds and reason
  };
  // A missing source is the only finding for its segment, even with 9 > 1 and a blank reason.
  // Otherwise range, bounds and reason are checked in that order and every failure is kept.
  auto issues = collect_edit_plan_issues(plan);
  EXPECT_THAT(codes(issues), ElementsAre("SOURCE_NOT_FOUND", "INVALID_SEGMENT_RANGE", "SEGMENT_OUT_OF_BOUNDS",
                                         "INVALID_SEGMENT_RANGE", "SEGMENT_OUT_OF_BOUNDS", "MISSING_DECISION_REASON"));
  std::vector<std::optional<std::uint64_t>> indexes;
  for (const auto& issue : issues) indexes.push_back(issue.segment_index);
  // Segment 2 has no finding, so index 2 is skipped, and segment 4's three findings share index 4.
  // A start equal to its end (segment 1) is already an invalid range.
  EXPECT_THAT(indexes, ElementsAre(0u, 1u, 3u, 4u, 4u, 4u));
  EXPECT_EQ(issues[0].message, "Không tìm thấy video nguồn 'missing'.");
  EXPECT_EQ(issues[1].message, "Mốc bắt đầu phải nhỏ hơn mốc kết thúc.");
  EXPECT_EQ(issues[2].message, "Mốc kết thúc 20001 ms vượt thời lượng nguồn 20000 ms.");
  EXPECT_EQ(issues[5].message, "Mỗi đoạn dựng phải có lý do truy nguyên được.");
}

TEST(CollectEditPlanIssuesTest, ChecksHooksSectionsAndKeywordsAfterTheSegments) {
  EditPlan plan = sound_plan();
  for (int i = 0; i < 41; ++i) plan.hooks.push_back(HookCaption{"v1", 0, 100, "Mua ngay", HookStyle::cta, {}});
  // The message quotes the trimmed text "<b>". Ending at 10'000 ms, the whole length of v1, this
  // hook still counts as out of source, while a segment may end exactly at its source's duration.
  plan.hooks[3] = HookCaption{"v1", 0, 10'000, "  <b>  ", HookStyle::hook, {}};
  plan.hooks[40] = HookCaption{"nowhere", 0, 0, "ổn", HookStyle::price, {}};
  plan.sections = {SectionMark{"v1", 0, 9'999, "whoosh", ""}, SectionMark{"v1", 0, 10'000, "whoosh", "x"}};
  // Keywords go through the same text rules, and each message quotes the keyword as given.
  plan.keywords = {"giá tốt", "", "một hai ba bốn năm"};
  auto issues = collect_edit_plan_issues(plan);
  EXPECT_THAT(codes(issues),
              ElementsAre("TOO_MANY_HOOKS", "HOOK_OUT_OF_SOURCE", "INVALID_HOOK_TEXT", "HOOK_OUT_OF_SOURCE",
                          "SECTION_OUT_OF_SOURCE", "INVALID_KEYWORD", "INVALID_KEYWORD"));
  EXPECT_EQ(issues[0].message, "Kế hoạch có quá 40 phụ đề hook.");
  EXPECT_EQ(issues[1].message, "Phụ đề hook trỏ tới nguồn không tồn tại hoặc vượt thời lượng.");
  EXPECT_EQ(issues[2].message, "Chữ hook \"<b>\" chứa ký tự định dạng không được phép.");
  EXPECT_EQ(issues[4].message, "Chỗ chuyển ý trỏ tới nguồn không tồn tại hoặc vượt thời lượng.");
  EXPECT_EQ(issues[5].message, "Từ khóa tô màu \"\" bị rỗng.");
  EXPECT_EQ(issues[6].message, "Từ khóa tô màu \"một hai ba bốn năm\" vượt giới hạn số chữ.");

  // Exactly 40 hooks is allowed. Forty-one valid keywords give only TOO_MANY_KEYWORDS, after the
  // hook and section findings.
  plan.hooks.resize(40);
  plan.keywords.assign(41, "giá");
  issues = collect_edit_plan_issues(plan);
  EXPECT_THAT(codes(issues),
              ElementsAre("HOOK_OUT_OF_SOURCE", "INVALID_HOOK_TEXT", "SECTION_OUT_OF_SOURCE", "TOO_MANY_KEYWORDS"));
  EXPECT_EQ(issues[3].message, "Kế hoạch có quá 40 từ khóa tô màu.");
}

TEST(WriteFinalPlanTest, WritesOnlyASoundPlanOfTheRequestsProject) {
  TempFolder root;
  const auto directories = directories_under(root.path());
  const auto file = directories.data_dir / "projects" / "p1" / "ke-hoach" / "ke-hoach-chot.json";

  auto no_project = write_final_plan(directories, std::nullopt, sound_plan());
  ASSERT_FALSE(no_project);
  EXPECT_EQ(no_project.error(), "Cần mở dự án trước khi lưu kế hoạch.");

  auto saved = write_final_plan(directories, "p1", sound_plan());
  ASSERT_TRUE(saved) << saved.error();
  EXPECT_EQ(*saved, file);
  EXPECT_EQ(file_text(file), write_pretty_json(sound_plan()));

  EditPlan broken = sound_plan();
  broken.segments = {EditSegment{"v1", 9, 1, "x"}, EditSegment{"gone", 0, 1, "x"}};
  auto refused = write_final_plan(directories, "p1", broken);
  ASSERT_FALSE(refused);
  // A refusal gives the count of findings and then only the first finding's message, here segment
  // 0's range.
  EXPECT_EQ(refused.error(), "Kế hoạch có 2 lỗi, chưa lưu được. Mốc bắt đầu phải nhỏ hơn mốc kết thúc.");
  // A refused save leaves the earlier file unchanged and adds no other entry to the folder.
  EXPECT_EQ(file_text(file), write_pretty_json(sound_plan()));
  EXPECT_THAT(folder_entries(file.parent_path()), ElementsAre("ke-hoach-chot.json"));
}

}  // namespace
}  // namespace clipmora::testing
