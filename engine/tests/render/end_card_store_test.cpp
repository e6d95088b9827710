// The shop's end card in `settings/the-cuoi.json`: saved with its rules,
// loaded as it is.

#include "render/end_card_store.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/project_fixtures.h"
#include "testing/temp_folder.h"

namespace clipmora::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;

// The card lives at data/settings/the-cuoi.json under a fresh temporary root.
class EndCardStoreTest : public ::testing::Test {
 protected:
  std::filesystem::path card_file() const { return data_ / "settings" / "the-cuoi.json"; }
  void write_card_file(const std::string& text) {
    std::filesystem::create_directories(card_file().parent_path());
    // This writes in binary mode, so the "\r\n" in a case reaches the loader exactly as written.
    std::ofstream(card_file(), std::ios::binary) << text;
  }

  TempFolder root_;
  std::filesystem::path data_ = root_ / "data";
};

TEST_F(EndCardStoreTest, WithoutAFileTheDefaultCardIsAnswered) {
  // With no file, the load still succeeds: four empty lines and 3000 ms. It creates the settings
  // folder but writes no card file into it.
  auto card = load_end_card(data_);
  ASSERT_TRUE(card) << card.error();
  EXPECT_EQ(*card, (EndCard{"", "", "", "", 3000}));
  EXPECT_TRUE(std::filesystem::is_directory(data_ / "settings"));
  EXPECT_THAT(folder_entries(data_ / "settings"), IsEmpty());
}

TEST_F(EndCardStoreTest, AStoredCardIsReadWithoutAnyRule) {
  const struct {
    const char* text;
    EndCard card;
  } cases[] = {
      {R"({"shopName": "Minh An"})", {"Minh An", "", "", "", 3000}},
      {R"({"durationMs": 100, "note": "  {tự sửa}  "})", {"", "", "", "  {tự sửa}  ", 100}},
      {" [\"A\", \"0909\"]\r\n", {"A", "0909", "", "", 3000}},
  };
  for (const auto& c : cases) {
    write_card_file(c.text);
    auto card = load_end_card(data_);
    ASSERT_TRUE(card) << c.text << ": " << card.error();
    EXPECT_EQ(*card, c.card) << c.text;
  }
}

TEST_F(EndCardStoreTest, ADamagedFileIsReportedWithItsPath) {
  const struct {
    const char* text;
    const char* cause;
  } cases[] = {
      {"", ""},
      {R"({"shopName": "A", "logo": "x.png"})",
       "unknown field `logo`, expected one of `shopName`, `phone`, `address`, `note`, `durationMs`"},
      {R"({"durationMs": -1})", "invalid value"},
      {R"({"shopName": "A"} x)", "trailing characters"},
  };
  for (const auto& c : cases) {
    write_card_file(c.text);
    auto card = load_end_card(data_);
    ASSERT_FALSE(card) << c.text;
    EXPECT_THAT(card.error(), StartsWith("Tệp thẻ cuối " + card_file().string() + " bị lỗi: ")) << c.text;
    EXPECT_THAT(card.error(), HasSubstr(c.cause)) << c.text;
  }
}

TEST_F(EndCardStoreTest, ACardThatCannotBeReachedFailsWithItsCause) {
  // A folder at the card's path makes reading fail, with a different prefix from a damaged file.
  std::filesystem::create_directories(card_file());  // a folder in place of the file
  auto unreadable = load_end_card(data_);
  ASSERT_FALSE(unreadable);
  EXPECT_THAT(unreadable.error(), StartsWith("Không đọc được thẻ cuối: "));

  // A regular file named "file" stands where the data folder should be. Loading and storing both
  // fail while creating the settings folder, before any card is read or written.
  std::filesystem::create_directories(root_.path());
  std::ofstream(root_ / "file") << "x";
  for (auto failure : {load_end_card(root_ / "file"), store_end_card(root_ / "file", {})}) {
    ASSERT_FALSE(failure);
    EXPECT_THAT(failure.error(), StartsWith("Không tạo được thư mục cấu hình: "));
  }
}

TEST_F(EndCardStoreTest, SavingTrimsTheLinesAndClampsTheDuration) {
  // Spaces, tabs and newlines are trimmed at both ends, while inner spaces and the "<12>" stay.
  // The asked 100 ms is raised to 1500.
  auto stored = store_end_card(data_, {"  Cửa hàng Minh An ", " 0909 123 456\t", "<12> Lê Lợi\n", "", 100});
  ASSERT_TRUE(stored) << stored.error();
  const EndCard expected{"Cửa hàng Minh An", "0909 123 456", "<12> Lê Lợi", "", 1500};
  EXPECT_EQ(*stored, expected);
  // The file uses a two-space indent, fixed field order and no final newline. Reloading it gives
  // back the stored card.
  EXPECT_EQ(file_text(card_file()),
            "{\n  \"shopName\": \"Cửa hàng Minh An\",\n  \"phone\": \"0909 123 456\",\n  \"address\": \"<12> Lê Lợi\",\n"
            "  \"note\": \"\",\n  \"durationMs\": 1500\n}");
  EXPECT_EQ(*load_end_card(data_), expected);

  // Each pair is an asked duration and the one kept. Durations are clamped into 1500..8000: 20 000
  // becomes 8000 and 1499 becomes 1500.
  const std::pair<std::uint64_t, std::uint64_t> durations[] = {{1500, 1500}, {8000, 8000}, {20'000, 8000}, {1499, 1500}};
  for (const auto& [asked, kept] : durations) {
    EXPECT_EQ(store_end_card(data_, {"A", "", "", "", asked})->duration_ms, kept) << asked;
  }
}

TEST_F(EndCardStoreTest, SavingRefusesLongLinesAndBracesAndKeepsTheOldFile) {
  ASSERT_TRUE(store_end_card(data_, {"Cũ", "", "", "", 3000}));
  const std::string old_file = file_text(card_file());
  const std::string limit = "Mỗi dòng thẻ cuối tối đa 200 ký tự.";
  const std::string braces = "Thẻ cuối không được chứa ký tự { } \\.";
  const struct {
    EndCard card;
    std::string error;
  } cases[] = {
      {{std::string(201, 'x'), "", "", "", 3000}, limit},
      {{"", "", "", std::string(199, 'x') + "  ", 3000}, limit},  // counted before trimming
      {{"", "", "Số {5}", "", 3000}, braces},
      {{"", "0909\\1", "", "", 3000}, braces},
      {{"}", "", "", std::string(300, 'x'), 3000}, braces},  // the shop name is tested first
  };
  for (const auto& c : cases) {
    auto refused = store_end_card(data_, c.card);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), c.error);
    // After every refusal the file on disk is byte for byte the earlier save.
    EXPECT_EQ(file_text(card_file()), old_file);
  }
  std::string vietnamese;
  for (int i = 0; i < 200; ++i) vietnamese += "ệ";  // 200 characters of three bytes
  // 200 three-byte letters are 600 bytes yet pass, so the limit counts characters.
  EXPECT_TRUE(store_end_card(data_, {vietnamese, "", "", "", 3000}));
}

TEST_F(EndCardStoreTest, SavingReplacesTheFileInOneStep) {
  ASSERT_TRUE(store_end_card(data_, {"Cũ", "", "", "", 3000}));
  const std::string old_file = file_text(card_file());
  // A second name for the old file keeps the old content when the file is
  // replaced, and would see the new one if it were rewritten in place.
  std::filesystem::create_hard_link(card_file(), root_ / "old-name");
  ASSERT_TRUE(store_end_card(data_, {"Mới", "", "", "", 3000}));
  EXPECT_EQ(file_text(root_ / "old-name"), old_file);
  EXPECT_THAT(file_text(card_file()), HasSubstr("Mới"));
  // Only the card file remains in the folder, so any file used to replace it is gone afterwards.
  EXPECT_THAT(folder_entries(data_ / "settings"), ElementsAre("the-cuoi.json"));
}

}  // namespace
}  // namespace clipmora::testing
