// Audio extraction with the real FFmpeg, and fake ones for its failures.

#include "media/audio_extraction.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "support/fake_tools.h"
#include "testing/temp_folder.h"
#include "support/test_media.h"
#include "testing/waiting.h"

namespace clipmora {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;

TEST(AudioExtractionText, TheLastLineOfTheErrorTextNamesTheFailure) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"first\nStream map '0:a:0' matches no streams.\nTo ignore this, add a trailing '?' to the map.\n",
       "To ignore this, add a trailing '?' to the map."},
      {"one\r\n  two  \r\n", "two"},
      {"only line", "only line"},
      {"", "không có chi tiết lỗi"},
      {"\n", "không có chi tiết lỗi"},
      {"a\n\n", ""},
      {"bad \xff\nlast", "không có chi tiết lỗi"},
  };
  for (const auto& [text, line] : cases) EXPECT_EQ(last_error_line(text), line) << text;
}

TEST(AudioExtractionText, SamplesAreGatheredAcrossChunksOfAnySize) {
  const float values[] = {0.5f, -1.0f, 0.25f};
  const std::string bytes(reinterpret_cast<const char*>(values), sizeof values);
  for (std::size_t first = 0; first <= bytes.size(); ++first) {
    for (std::size_t second = first; second <= bytes.size(); ++second) {
      SampleCollector samples;
      samples.append(std::string_view(bytes).substr(0, first));
      samples.append(std::string_view(bytes).substr(first, second - first));
      samples.append(std::string_view(bytes).substr(second));
      samples.append("xyz");  // 3 bytes left over are dropped
      EXPECT_THAT(samples.take(), ElementsAre(0.5f, -1.0f, 0.25f)) << first << " " << second;
    }
  }
}

class AudioExtraction : public ::testing::Test {
 protected:
  Result<std::vector<float>> extract(const fs::path& clip, std::stop_token stop = {},
                                           std::chrono::milliseconds limit = std::chrono::minutes(2)) {
    return extract_audio_samples(tools_, clip, 3000, stop, limit);
  }
  void fake_ffmpeg(const std::string& body) {
    tools_.script("ffmpeg", body);
  }

  testing::TempFolder temp_;
  testing::FakeTools tools_;
};

TEST_F(AudioExtraction, DecodesTheFirstAudioStreamAt16kHzMono) {
  const fs::path clip = testing::make_test_clip(temp_.path(), "tone", {.seconds = 3.0});
  auto samples = extract(clip);
  ASSERT_TRUE(samples) << samples.error();
  // 3 s at 16 kHz, and the few milliseconds of priming that AAC adds
  EXPECT_GE(samples->size(), 48'000u);
  EXPECT_LE(samples->size(), 48'800u);
  float loudest = 0.0f;
  for (float sample : *samples) loudest = std::max(loudest, std::abs(sample));
  EXPECT_GT(loudest, 0.1f);
  EXPECT_LE(loudest, 1.0f);
}

TEST_F(AudioExtraction, AVideoWithoutSoundFailsWithFfmpegsLastLine) {
  const fs::path clip = testing::make_test_clip(temp_.path(), "mute", {.sound = testing::ClipSound::none});
  EXPECT_EQ(extract(clip).error(),
            "FFmpeg không giải mã được âm thanh: To ignore this, add a trailing '?' to the map.");
}

// The index of the first sample louder than the silence around a click.
std::optional<std::size_t> first_loud_sample(const std::vector<float>& samples) {
  const auto loud = std::find_if(samples.begin(), samples.end(), [](float sample) { return std::abs(sample) > 0.1f; });
  if (loud == samples.end()) return std::nullopt;
  return static_cast<std::size_t>(loud - samples.begin());
}

// The samples are on the file's clock, whose 0 is the file's start (the
// earliest of its streams), where a render's cut counts from: a sound track
// that starts late, or lacks a stretch, is silence there, not a shift.
TEST_F(AudioExtraction, PlacesEverySampleAtItsTimeInTheFile) {
  struct Case {
    std::string name;
    std::string extension;
    double sound_start;  // seconds the sound starts after the picture
    double sound_gap;    // seconds missing from the sound track
  };
  const std::vector<Case> cases = {
      {"sound from the start", "mp4", 0.0, 0.0},
      {"sound a second late", "mp4", 1.0, 0.0},
      {"sound a quarter second late", "mkv", 0.25, 0.0},
      {"sound a second late in a transport stream", "mts", 1.0, 0.0},
      {"picture a second late", "mp4", -1.0, 0.0},
      {"half a second missing inside the sound", "mp4", 0.0, 0.5},
      {"sound late and 50 ms missing inside it", "mkv", 0.25, 0.05},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    const fs::path clip = testing::make_test_clip(temp_.path(), "click" + std::to_string(i),
                                                  {.seconds = 3.0,
                                                   .extension = c.extension,
                                                   .sound = testing::ClipSound::click,
                                                   .sound_start = c.sound_start,
                                                   .sound_gap = c.sound_gap});
    auto samples = extract(clip);
    ASSERT_TRUE(samples) << samples.error();
    const double click_seconds = std::max(c.sound_start, 0.0) + testing::kClickSeconds + c.sound_gap;
    const auto click = first_loud_sample(*samples);
    ASSERT_TRUE(click.has_value());
    // Within 2 ms (32 samples at 16 kHz).
    EXPECT_NEAR(static_cast<double>(*click), click_seconds * 16000, 32) << "the click at " << click_seconds << " s";
  }
}

struct FakeCase {
  std::string script;
  std::optional<std::size_t> samples;  // none: fails with `failure`
  std::string failure;
};

TEST_F(AudioExtraction, ReadsWhatFfmpegWritesAndReportsHowItFailed) {
  const std::vector<FakeCase> cases = {
      {"printf 'abcdefg'", 1, ""},
      {"exit 0", 0, ""},
      {"echo 'first' >&2; echo '  last words ' >&2; exit 1", std::nullopt,
       "FFmpeg không giải mã được âm thanh: last words"},
      {"printf 'bad \\377\\n' >&2; exit 1", std::nullopt, "FFmpeg không giải mã được âm thanh: không có chi tiết lỗi"},
      {"kill -9 $$", std::nullopt, "FFmpeg không giải mã được âm thanh: không có chi tiết lỗi"},
  };
  for (const auto& [script, samples, failure] : cases) {
    fake_ffmpeg(script);
    auto extracted = extract(temp_ / "any.mp4");
    if (samples) {
      ASSERT_TRUE(extracted) << script << ": " << extracted.error();
      EXPECT_EQ(extracted->size(), *samples) << script;
    } else {
      EXPECT_EQ(extracted.error(), failure) << script;
    }
  }
}

TEST_F(AudioExtraction, AMissingFfmpegCannotStart) {
  tools_.remove("ffmpeg");
  EXPECT_EQ(extract(temp_ / "any.mp4").error(), "Không khởi động được FFmpeg: No such file or directory");
}

TEST_F(AudioExtraction, AHungFfmpegIsKilledAtItsTimeLimitOrOnStop) {
  const fs::path pid_file = temp_ / "pid";
  // Hung with its output open, then with its output closed, far longer than
  // any wait of a test: only the time limit ends it.
  for (const std::string quiet : {"", "exec >&- 2>&-; "}) {
    fake_ffmpeg(quiet + "exec sleep 600");
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(extract(temp_ / "any.mp4", {}, std::chrono::milliseconds(300)).error(),
              "Không đọc được âm thanh từ FFmpeg: quá 1 giây mà FFmpeg chưa giải mã xong.");
    EXPECT_LT(std::chrono::steady_clock::now() - started, testing::kPatience);
  }
  fake_ffmpeg("echo $$ > '" + pid_file.string() + "'; exec sleep 30");

  fs::remove(pid_file);
  std::stop_source stop;
  std::thread stopper([&] {
    EXPECT_TRUE(testing::eventually([&] { return fs::exists(pid_file) && fs::file_size(pid_file) > 0; }));
    stop.request_stop();
  });
  EXPECT_EQ(extract(temp_ / "any.mp4", stop.get_token()).error(), "Đã hủy tách lời.");
  stopper.join();
  int pid = 0;
  std::ifstream(pid_file) >> pid;
  EXPECT_TRUE(testing::process_is_gone(pid)) << pid;
}

TEST(AudioExtractionLimit, AllowsTenMinutesBeyondTheDuration) {
  EXPECT_EQ(extraction_time_limit(0), std::chrono::minutes(10));
  EXPECT_EQ(extraction_time_limit(90'000), std::chrono::minutes(10) + std::chrono::seconds(90));
  EXPECT_GT(extraction_time_limit(std::numeric_limits<std::uint64_t>::max()), std::chrono::hours(24 * 365));
}

}  // namespace
}  // namespace clipmora
