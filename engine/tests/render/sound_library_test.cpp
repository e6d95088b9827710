// The built-in sound effects: the catalogue, the previews of an effect's
// layers, and the files a render needs from the sound folder.

#include "render/sound_effect_catalogue.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "testing/temp_folder.h"

namespace clipmora::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::StartsWith;

// The eleven files the catalogue plays.
const std::vector<std::string> kSoundFiles = {
    "transition/whoosh-soft.mp3", "transition/swoosh.mp3", "transition/pop.mp3",     "hook/swoosh-fast.mp3",
    "hook/stamp.mp3",             "hook/zoom-impact.mp3",  "hook/flash.mp3",         "hook/coin-prize.mp3",
    "hook/sparkle.mp3",           "hook/price-drop.mp3",   "hook/gift-melody.mp3",
};

// Writes each of the eleven files under its hook/ or transition/ folder, making that folder first,
// with the file's own path as its bytes; binary mode keeps those bytes exact for the Base64
// checks.
class SoundLibraryTest : public ::testing::Test {
 protected:
  // Each file holds its own name, so its Base64 text is known.
  void SetUp() override {
    for (const auto& file : kSoundFiles) {
      std::filesystem::create_directories((folder_ / file).parent_path());
      std::ofstream(folder_ / file, std::ios::binary) << file;
    }
  }

  TempFolder folder_;
};

// The union of every layer's file equals the eleven exactly, so each listed file is played by some
// effect and no effect plays a file outside the list.
TEST_F(SoundLibraryTest, TheCatalogueHoldsTwelveEffectsOverElevenFiles) {
  const auto& catalogue = sound_effect_catalogue();
  ASSERT_EQ(catalogue.size(), 12u);
  EXPECT_EQ(catalogue.front().id, "vut-nhe");
  EXPECT_EQ(catalogue.back().id, "dong-dau");
  std::set<std::string> files;
  for (const auto& effect : catalogue) {
    for (const auto& layer : effect.layers) files.insert(std::string(layer.file));
  }
  EXPECT_EQ(files, std::set<std::string>(kSoundFiles.begin(), kSoundFiles.end()));
}

// Lookup is exact: a different case, a leading or trailing space, or an empty id each give
// nullptr. The preview error quotes the id as it was asked for.
TEST_F(SoundLibraryTest, IdsMatchExactly) {
  ASSERT_NE(find_sound_effect("bop"), nullptr);
  EXPECT_EQ(find_sound_effect("bop")->duration_ms, 300u);
  for (const char* id : {"Bop", " bop", "bop ", ""}) EXPECT_EQ(find_sound_effect(id), nullptr) << id;
  auto unknown = load_sound_preview(folder_.path(), "Bop");
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error(), "Không có âm \"Bop\" trong thư viện.");
}

// Layers come in the effect's order, each a data URL of type audio/mpeg. Offsets may be negative,
// and here only the stamp layer carries a length limit.
TEST_F(SoundLibraryTest, APreviewGivesEveryLayerInOrderAsADataUrl) {
  auto preview = load_sound_preview(folder_.path(), "dap-manh");
  ASSERT_TRUE(preview) << preview.error();
  ASSERT_EQ(preview->size(), 3u);
  const auto& layers = *preview;
  // "hook/zoom-impact.mp3", "hook/stamp.mp3", "hook/flash.mp3" in Base64.
  EXPECT_EQ(layers[0].data_url, "data:audio/mpeg;base64,aG9vay96b29tLWltcGFjdC5tcDM=");
  EXPECT_EQ(layers[1].data_url, "data:audio/mpeg;base64,aG9vay9zdGFtcC5tcDM=");
  EXPECT_EQ(layers[2].data_url, "data:audio/mpeg;base64,aG9vay9mbGFzaC5tcDM=");
  EXPECT_EQ(layers[0].offset_ms, -500);
  EXPECT_EQ(layers[1].offset_ms, 0);
  EXPECT_EQ(layers[2].offset_ms, 0);
  EXPECT_EQ(layers[0].volume, 1.4);
  EXPECT_EQ(layers[1].volume, 1.2);
  EXPECT_EQ(layers[2].volume, 1.4);
  EXPECT_EQ(layers[0].max_ms, std::nullopt);
  EXPECT_EQ(layers[1].max_ms, 800u);
  EXPECT_EQ(layers[2].max_ms, std::nullopt);
}

// One unreadable layer fails the whole preview and names its relative path, while effects without
// that file still load. The render check names the full path and treats a folder at that path as
// absent too.
TEST_F(SoundLibraryTest, AMissingLayerFileFailsThePreviewAndTheRender) {
  std::filesystem::remove(folder_ / "hook/stamp.mp3");
  auto preview = load_sound_preview(folder_.path(), "dong-dau");
  ASSERT_FALSE(preview);
  EXPECT_THAT(preview.error(), StartsWith("Không đọc được tệp âm hook/stamp.mp3: "));
  EXPECT_TRUE(load_sound_preview(folder_.path(), "vut-nhe"));

  auto files = collect_render_sound_files({"transition/whoosh-soft.mp3", "hook/stamp.mp3"}, folder_.path());
  ASSERT_FALSE(files);
  EXPECT_EQ(files.error(), "Thiếu tệp âm thanh đi kèm: " + (folder_ / "hook" / "stamp.mp3").string());

  std::filesystem::create_directory(folder_ / "hook/stamp.mp3");  // not a regular file
  files = collect_render_sound_files({"hook/stamp.mp3"}, folder_.path());
  ASSERT_FALSE(files);
  EXPECT_EQ(files.error(), "Thiếu tệp âm thanh đi kèm: " + (folder_ / "hook" / "stamp.mp3").string());
}

// Paths keep the order they were asked for. An empty list succeeds with no sound folder at all,
// but any file without one fails.
TEST_F(SoundLibraryTest, ARenderGetsTheFullPathsOfItsFilesInOrder) {
  auto files = collect_render_sound_files({"hook/flash.mp3", "transition/pop.mp3"}, folder_.path());
  ASSERT_TRUE(files) << files.error();
  EXPECT_THAT(*files, ElementsAre(folder_ / "hook" / "flash.mp3", folder_ / "transition" / "pop.mp3"));

  EXPECT_THAT(*collect_render_sound_files({}, std::nullopt), ElementsAre());
  auto without_folder = collect_render_sound_files({"hook/flash.mp3"}, std::nullopt);
  ASSERT_FALSE(without_folder);
  EXPECT_EQ(without_folder.error(), "Không tìm thấy thư viện âm thanh đi kèm.");
}

}  // namespace
}  // namespace clipmora::testing
