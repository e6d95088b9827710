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
#include "render/ass_text.h"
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

  // The first and one past the last column of frame i with a light pixel in rows [top, bottom).
  std::pair<std::uint32_t, std::uint32_t> light_columns(std::size_t frame, std::uint32_t top, std::uint32_t bottom) const {
    std::uint32_t first = kWidth;
    std::uint32_t last = 0;
    const std::size_t base = frame * kWidth * kHeight;
    for (std::uint32_t row = top; row < bottom; ++row) {
      for (std::uint32_t column = 0; column < kWidth; ++column) {
        if (static_cast<unsigned char>(pixels_[base + std::size_t{row} * kWidth + column]) <= 128) continue;
        first = std::min(first, column);
        last = std::max(last, column + 1);
      }
    }
    return {first, last};
  }

  bool same_pixels(const DrawnFrames& other) const { return pixels_ == other.pixels_; }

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

// An end-card line of plain text, drawn from the caption file the render
// writes, and the same file with the line's text replaced by `ass_text`,
// which libass is known to draw in a given way.
struct DrawnLine {
  DrawnLine(const std::string& text, const std::string& ass_text, const TempFolder& folder)
      : written(written_caption_file(line_request(text), {}, made_folder(folder / "written"))),
        drawn(written, {2.0}, folder / "written"),
        reference(reference_file(written, text, ass_text, folder / "reference"), {2.0}, folder / "reference") {}

  static std::filesystem::path made_folder(const std::filesystem::path& folder) {
    std::filesystem::create_directories(folder);
    return folder;
  }

  static RenderRequest line_request(const std::string& text) {
    RenderRequest request = render_request({cut("a", 0, 1000)});
    request.options.end_card = true;
    request.end_card = EndCard{"", "", text, "", 3000};
    return request;
  }

  static std::filesystem::path reference_file(const std::filesystem::path& written, const std::string& text,
                                              const std::string& ass_text, const std::filesystem::path& folder) {
    std::string script = *read_file_bytes(written);
    const std::string escaped = escape_ass_text(text);
    script.replace(script.find(escaped, script.find("CardText,,")), escaped.size(), ass_text);
    (void)write_file_bytes(made_folder(folder) / "reference.ass", script);
    return folder / "reference.ass";
  }

  std::filesystem::path written;
  DrawnFrames drawn;
  DrawnFrames reference;
};

// The rows where the address line of the end card (57 % of the height) is drawn.
constexpr std::uint32_t kLineTop = 1000;
constexpr std::uint32_t kLineBottom = 1250;

TEST(CaptionRenderingTest, ABackslashIsDrawnAsABackslashAndNeverStartsATag) {
  struct Case {
    std::string text;
    std::string drawn_as;  // caption text that libass draws as the same characters
  };
  // A backslash before any character but N, n, h, "{" and "}" is drawn by
  // libass as it is, and "\{" and "\}" are braces.
  const std::vector<Case> cases = {
      {"C:\\", "C:\\"},
      {"A\\B", "A\\B"},
      {"\\b1 đậm", "\\b1 đậm"},
      {"{\\i1}nghiêng", "\\{\\i1\\}nghiêng"},
  };
  for (const auto& [text, drawn_as] : cases) {
    SCOPED_TRACE(text);
    TempFolder folder;
    const DrawnLine line(text, drawn_as, folder);
    EXPECT_EQ(line.drawn.warnings().find("fallback with glyph"), std::string::npos) << line.drawn.warnings();
    EXPECT_GT(line.drawn.light_pixels(0, kLineTop, kLineBottom), 300u);
    EXPECT_TRUE(line.drawn.same_pixels(line.reference));
    line.drawn.keep_frame_on_failure(0, "caption-backslash");
  }

  // "\N", "\n" and "\h" stay two letters on the one line: about as high as "A\B"
  // and wider by a letter, where a line break would make two lines and a
  // (hard) space would make the line narrower.
  TempFolder folder;
  const DrawnLine plain("A\\B", "A\\B", folder);
  const auto plain_rows = plain.drawn.light_rows(0, 0, kHeight);
  const auto plain_columns = plain.drawn.light_columns(0, 0, kHeight);
  for (const std::string text : {"A\\NB", "A\\nB", "A\\hB"}) {
    SCOPED_TRACE(text);
    TempFolder each;
    const DrawnLine line(text, escape_ass_text(text), each);
    const auto rows = line.drawn.light_rows(0, 0, kHeight);  // "h" reaches a little above capitals
    EXPECT_NEAR(rows.first, plain_rows.first, 4.0);
    EXPECT_NEAR(rows.second, plain_rows.second, 4.0);
    const auto columns = line.drawn.light_columns(0, 0, kHeight);
    EXPECT_GT(columns.second - columns.first, plain_columns.second - plain_columns.first + 20);
    line.drawn.keep_frame_on_failure(0, "caption-backslash-letter");
  }
}

}  // namespace
}  // namespace clipmora::testing
