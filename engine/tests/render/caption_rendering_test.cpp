// The caption file drawn for real by FFmpeg's `ass` filter (libass) onto a
// black 1080 x 1920 picture: the captions appear where and when they should,
// and Vietnamese letters are drawn with their marks. A frame of a failing
// check is kept beside the test program as a PNG.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/files.h"
#include "render/caption_file.h"
#include "render/support/render_fixtures.h"
#include "testing/temp_folder.h"
#include "support/test_media.h"

namespace clipmora::testing {
namespace {

constexpr std::uint32_t kWidth = 1080;
constexpr std::uint32_t kHeight = 1920;
constexpr int kFramesPerSecond = 10;

// Grey frames (one byte a pixel) of a caption file at the given times, each
// also written as `frame-<n>.png` in the folder.
class DrawnFrames {
 public:
  DrawnFrames(const std::filesystem::path& caption_file, const std::vector<double>& seconds,
              const std::filesystem::path& folder)
      : folder_(folder) {
    std::string select;
    for (double s : seconds) {
      if (!select.empty()) select += "+";
      select += "eq(n\\," + std::to_string(static_cast<int>(s * kFramesPerSecond)) + ")";
    }
    const double length = seconds.back() + 1;
    warnings_ = run_test_ffmpeg(
        {"-f", "lavfi", "-i",
         "color=c=black:s=" + std::to_string(kWidth) + "x" + std::to_string(kHeight) +
             ":r=" + std::to_string(kFramesPerSecond) + ":d=" + std::to_string(length),
         "-filter_complex",
         "[0:v]ass=filename='" + caption_file.string() + "',select='" + select + "',split[png][raw];[raw]format=gray[grey]",
         "-map", "[png]", "-vsync", "0", (folder / "frame-%d.png").string(),
         "-map", "[grey]", "-vsync", "0", "-f", "rawvideo", (folder / "frames.grey").string()},
        "warning");
    auto bytes = read_file_bytes(folder / "frames.grey");
    if (!bytes || bytes->size() != seconds.size() * kWidth * kHeight) throw std::runtime_error("no frames");
    pixels_ = std::move(*bytes);
  }

  // The number of light pixels (above mid-grey) in rows [top, bottom) of frame i.
  std::size_t light_pixels(std::size_t frame, std::uint32_t top, std::uint32_t bottom) const {
    std::size_t count = 0;
    const std::size_t base = frame * kWidth * kHeight;
    for (std::size_t i = base + std::size_t{top} * kWidth; i < base + std::size_t{bottom} * kWidth; ++i) {
      if (static_cast<unsigned char>(pixels_[i]) > 128) ++count;
    }
    return count;
  }

  // The first and one past the last row of frame i with a light pixel in [top, bottom).
  std::pair<std::uint32_t, std::uint32_t> light_rows(std::size_t frame, std::uint32_t top, std::uint32_t bottom) const {
    std::uint32_t first = bottom;
    std::uint32_t last = top;
    for (std::uint32_t row = top; row < bottom; ++row) {
      if (light_pixels(frame, row, row + 1) == 0) continue;
      first = std::min(first, row);
      last = row + 1;
    }
    return {first, last};
  }

  const std::string& warnings() const { return warnings_; }

  // Keeps frame i beside the test program when the test has failed.
  void keep_frame_on_failure(std::size_t frame, const std::string& name) const {
    if (!::testing::Test::HasFailure()) return;
    const auto kept = std::filesystem::current_path() / (name + ".png");
    std::filesystem::copy_file(folder_ / ("frame-" + std::to_string(frame + 1) + ".png"), kept,
                               std::filesystem::copy_options::overwrite_existing);
    ADD_FAILURE() << "the frame is kept as " << kept;
  }

 private:
  std::filesystem::path folder_;
  std::string warnings_;
  std::string pixels_;
};

std::filesystem::path written_caption_file(const RenderRequest& request, const std::vector<HookOverlay>& hooks,
                                           const std::filesystem::path& folder) {
  auto file = write_caption_file(request, hooks, folder);
  if (!file || !*file) throw std::runtime_error("no caption file");
  return **file;
}

TEST(CaptionRenderingTest, SubtitlesHooksAndTheEndCardAreDrawnWhereAndWhenTheyShould) {
  // Subtitles 0.5..2.75 s near the bottom, a hook 3.5..5.3 s above them, the
  // end card 6..9 s in the upper middle.
  RenderRequest request = render_request({cut("a", 0, 6000)});
  request.options.burn_subtitles = true;
  request.options.end_card = true;
  request.end_card = EndCard{"Cửa hàng An", "0909 123 456", "", "", 3000};
  request.plan.keywords = {"chín mươi chín"};
  request.analysis = ProjectAnalysis{
      1, {analysed_video("a", {spoken_sentence({{"Giá", 500, 800}, {"chỉ", 800, 1100}, {"chín", 1100, 1400},
                                                {"mươi", 1400, 1700}, {"chín", 1700, 2000}, {"nghìn", 2000, 2300},
                                                {"thôi.", 2300, 2500}})})}};
  const std::vector<HookOverlay> hooks = {{"GIÁ SỐC HÔM NAY", 3500, 5300, std::nullopt, HookStyle::hook}};

  TempFolder folder;
  const DrawnFrames frames(written_caption_file(request, hooks, folder.path()), {1.5, 4.5, 7.5}, folder.path());
  EXPECT_EQ(frames.warnings().find("fallback with glyph"), std::string::npos) << frames.warnings();

  // Subtitles: light text on two lines above the bottom margin (384 px), nothing else.
  EXPECT_GT(frames.light_pixels(0, 1250, 1600), 3000u);
  EXPECT_EQ(frames.light_pixels(0, 0, 1100), 0u);
  EXPECT_EQ(frames.light_pixels(0, 1650, kHeight), 0u);
  frames.keep_frame_on_failure(0, "caption-subtitles");

  // The hook above its bottom margin (595 px), with its burst; no subtitles.
  EXPECT_GT(frames.light_pixels(1, 1050, 1420), 3000u);
  EXPECT_EQ(frames.light_pixels(1, 0, 900), 0u);
  EXPECT_EQ(frames.light_pixels(1, 1450, kHeight), 0u);
  frames.keep_frame_on_failure(1, "caption-hook");

  // The end card: shop name at 38 % and phone at 48 % of the height.
  EXPECT_GT(frames.light_pixels(2, 650, 800), 2000u);
  EXPECT_GT(frames.light_pixels(2, 860, 990), 2000u);
  EXPECT_EQ(frames.light_pixels(2, 0, 600), 0u);
  EXPECT_EQ(frames.light_pixels(2, 1050, kHeight), 0u);
  frames.keep_frame_on_failure(2, "caption-end-card");
}

TEST(CaptionRenderingTest, VietnameseMarksAreDrawnAboveAndBelowTheLetters) {
  // "Ệ" is "E" with a circumflex above and a dot below: drawn with its marks
  // it reaches higher and lower than "E"; a missing glyph would not.
  const auto end_card_rows = [](const std::string& shop_name, const std::string& name) {
    RenderRequest request = render_request({cut("a", 0, 1000)});
    request.options.end_card = true;
    request.end_card = EndCard{shop_name, "", "", "", 3000};
    TempFolder folder;
    const DrawnFrames frames(written_caption_file(request, {}, folder.path()), {2.0}, folder.path());
    EXPECT_EQ(frames.warnings().find("fallback with glyph"), std::string::npos) << frames.warnings();
    const auto rows = frames.light_rows(0, 500, 1000);
    EXPECT_LT(rows.first, rows.second) << shop_name << " is not drawn";
    frames.keep_frame_on_failure(0, name);
    return rows;
  };
  const auto plain = end_card_rows("EEE", "caption-plain-letters");
  const auto marked = end_card_rows("ệệệ", "caption-marked-letters");
  EXPECT_LT(marked.first + 10, plain.first);
  EXPECT_GT(marked.second, plain.second + 5);
}

}  // namespace
}  // namespace clipmora::testing
