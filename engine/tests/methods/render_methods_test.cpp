// The end-card and sound-preview methods through the dispatcher: their
// parameters, their result values on the wire and their activity entries.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "core/json_value.h"
#include "methods/dispatch.h"
#include "storage/log_reading.h"
#include "testing/temp_folder.h"

namespace clipmora::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class RenderMethodsTest : public ::testing::Test {
 protected:
  Result<JsonValue> dispatch(const std::string& method, JsonValue params = nullptr) {
    // Params default to null, events are dropped, and the default stop_token can never be stopped.
    return dispatch_request(services_, method, std::move(params), EventSink([](JsonValue) {}), std::stop_token());
  }

  std::vector<std::string> activity() {
    // Reads up to 100 app-log entries; a failed read is treated as no activity.
    auto entries = read_app_log(services_.directories, 100);
    std::vector<std::string> out;
    if (!entries) return out;
    for (const auto& entry : *entries) out.push_back(entry.level + " " + entry.area + ": " + entry.message);
    return out;
  }

  TempFolder root_;
  // The three folders sit under the temporary root. The sound preview below reads its files from
  // `sfx`.
  EngineServices services_{EngineDirectories{root_ / "data", root_ / "config", root_ / "sfx"}, DeploymentSettings{}};
};

TEST_F(RenderMethodsTest, TheEndCardIsSavedAndReadBack) {
  const JsonValue defaults = {{"address", ""}, {"durationMs", 3000}, {"note", ""}, {"phone", ""}, {"shopName", ""}};
  EXPECT_EQ(dispatch("get_end_card").value(), defaults);

  // The saved card keeps only its own fields: the shop name is trimmed, the unknown member `other`
  // is skipped, and the 9000 ms duration is stored as 8000.
  auto saved = dispatch("save_end_card", {{"card", {{"shopName", " Minh An "}, {"durationMs", 9000}}}, {"other", 1}});
  ASSERT_TRUE(saved) << saved.error();
  const JsonValue stored = {{"address", ""}, {"durationMs", 8000}, {"note", ""}, {"phone", ""}, {"shopName", "Minh An"}};
  EXPECT_EQ(*saved, stored);
  EXPECT_EQ(dispatch("get_end_card").value(), stored);
  // One successful save writes exactly one info entry under "thẻ cuối".
  EXPECT_THAT(activity(), ElementsAre("info thẻ cuối: Đã lưu thông tin thẻ cuối video."));
}

TEST_F(RenderMethodsTest, ARefusedEndCardIsAnsweredWithItsMessageAndNotLogged) {
  // Braces in a card field are refused with the card's own message, not the reading prefix.
  auto refused = dispatch("save_end_card", {{"card", {{"note", "{x}"}}}});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "Thẻ cuối không được chứa ký tự { } \\.");
  // An unknown card field is refused while the params are read, so this error carries the method
  // prefix.
  auto unreadable = dispatch("save_end_card", {{"card", {{"logo", "x"}}}});
  ASSERT_FALSE(unreadable);
  EXPECT_EQ(unreadable.error(),
            "Tham số của lệnh `save_end_card` không hợp lệ: unknown field `logo`, expected one of `shopName`, `phone`, "
            "`address`, `note`, `durationMs`");
  EXPECT_THAT(activity(), IsEmpty());
}

TEST_F(RenderMethodsTest, ASoundPreviewGivesItsLayersFromTheSoundFolder) {
  std::filesystem::create_directories(root_ / "sfx" / "hook");
  std::ofstream(root_ / "sfx" / "hook" / "coin-prize.mp3", std::ios::binary) << "coin";
  std::ofstream(root_ / "sfx" / "hook" / "sparkle.mp3", std::ios::binary) << "sp";
  // "tien-xu" gives two layers, each holding its file's bytes as a base64 data URL, along with its
  // own limit, offset and volume. The first has a 1400 ms limit, starts 150 ms early and plays at
  // 1.4.
  auto preview = dispatch("get_sound_preview", {{"id", "tien-xu"}});
  ASSERT_TRUE(preview) << preview.error();
  EXPECT_EQ(preview->dump(),
            R"([{"dataUrl":"data:audio/mpeg;base64,Y29pbg==","maxMs":1400,"offsetMs":-150,"volume":1.4},)"
            R"({"dataUrl":"data:audio/mpeg;base64,c3A=","maxMs":null,"offsetMs":0,"volume":1.0}])");

  // "dong-dau" uses hook/stamp.mp3, which was never written, so the read failure names that path.
  auto missing = dispatch("get_sound_preview", {{"id", "dong-dau"}});
  ASSERT_FALSE(missing);
  EXPECT_THAT(missing.error(), ::testing::StartsWith("Không đọc được tệp âm hook/stamp.mp3: "));
  // An id outside the library is refused and quoted with its case as given.
  EXPECT_EQ(dispatch("get_sound_preview", {{"id", "Bop"}}).error(), "Không có âm \"Bop\" trong thư viện.");
  EXPECT_THAT(activity(), IsEmpty());
}

}  // namespace
}  // namespace clipmora::testing
