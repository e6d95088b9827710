// Audio extraction with the real ffprobe and FFmpeg, and fake ones for their
// failures.

#include "media/audio_extraction.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <optional>
#include <thread>

#include "support/fake_tools.h"
#include "testing/temp_folder.h"
#include "support/test_media.h"
#include "testing/waiting.h"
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
                                           std::chrono::milliseconds limit = testing::kPatience) {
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

// The click is heard `seconds` after the file's start, within 2 ms (32
// samples at 16 kHz).
void expect_click_at(const std::vector<float>& samples, double seconds) {
  const auto click = first_loud_sample(samples);
  ASSERT_TRUE(click.has_value()) << "no click";
  EXPECT_NEAR(static_cast<double>(*click), seconds * 16000, 32) << "the click at " << seconds << " s";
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
    bool heavy_picture = false;
  };
  const std::vector<Case> cases = {
      {"sound from the start", "mp4", 0.0, 0.0},
      {"sound a second late", "mp4", 1.0, 0.0},
      {"sound a second late in a QuickTime file", "mov", 1.0, 0.0},
      {"sound a quarter second late", "mkv", 0.25, 0.0},
      {"sound a second late in a WMV file", "wmv", 1.0, 0.0},
      {"sound a second late in a transport stream", "mts", 1.0, 0.0},
      // FFmpeg's first look at the stream, its first 5 MB, ends before the
      // sound's first packet.
      {"sound a second late behind a heavy picture in a transport stream", "mts", 1.0, 0.0, true},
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
                                                   .sound_gap = c.sound_gap,
                                                   .heavy_picture = c.heavy_picture});
    auto samples = extract(clip);
    ASSERT_TRUE(samples) << samples.error();
    expect_click_at(*samples, std::max(c.sound_start, 0.0) + testing::kClickSeconds + c.sound_gap);
  }
}

// When ffprobe cannot name the container, FFmpeg reads the picture too,
// which keeps the clock of any container.
TEST_F(AudioExtraction, KeepsTheClockWhenFfprobeCannotNameTheContainer) {
  const fs::path clip = testing::make_test_clip(
      temp_.path(), "late",
      {.seconds = 3.0, .extension = "mts", .sound = testing::ClipSound::click, .sound_start = 1.0});
  for (const bool missing : {true, false}) {
    SCOPED_TRACE(missing ? "ffprobe is missing" : "ffprobe fails");
    if (missing) {
      tools_.remove("ffprobe");
    } else {
      tools_.script("ffprobe", "echo 'Invalid data found when processing input' >&2; exit 1");
    }
    auto samples = extract(clip);
    ASSERT_TRUE(samples) << samples.error();
    expect_click_at(*samples, 1.0 + testing::kClickSeconds);
  }
}

// What this process has read so far, with what every child process it has
// waited for read (the kernel adds a child's count to its parent's when it
// reaps the child): `rchar` of /proc/self/io. Nothing where it is not kept.
std::optional<std::uint64_t> bytes_read_so_far() {
  std::ifstream io("/proc/self/io");
  std::string key;
  std::uint64_t value = 0;
  while (io >> key >> value) {
    if (key == "rchar:") return value;
  }
  return std::nullopt;
}

// The bytes FFmpeg reads, run with these arguments.
std::uint64_t bytes_read_by_ffmpeg(const std::vector<std::string>& arguments) {
  const std::uint64_t before = bytes_read_so_far().value_or(0);
  testing::run_test_ffmpeg(arguments);
  return bytes_read_so_far().value_or(0) - before;
}

// The readers of MP4, MOV and AVI files skip what no output takes, so the
// sound of a video whose picture is nearly all of its bytes is read without
// the picture: about what FFmpeg reads to decode the sound alone, far less
// than the file.
TEST_F(AudioExtraction, ReadsTheSoundOfAnMp4MovOrAviWithoutItsPicture) {
  if (!bytes_read_so_far()) GTEST_SKIP() << "/proc/self/io is absent: the bytes a process reads are not counted here";
  constexpr std::uint64_t kMiB = 1 << 20;
  for (const std::string extension : {"mp4", "mov", "avi"}) {
    SCOPED_TRACE(extension);
    const fs::path clip =
        testing::make_test_clip(temp_.path(), "heavy", {.seconds = 4.0, .extension = extension, .heavy_picture = true});
    const std::uint64_t size = fs::file_size(clip);
    const std::uint64_t whole =
        bytes_read_by_ffmpeg({"-i", clip.string(), "-map", "0", "-c", "copy", "-f", "null", "-"});
    if (whole < size) {
      GTEST_SKIP() << "the bytes a child process reads are not counted here: " << whole
                   << " bytes counted for copying a file of " << size;
    }
    const std::uint64_t sound_alone = bytes_read_by_ffmpeg({"-i", clip.string(), "-map", "0:a:0", "-f", "null", "-"});

    const std::uint64_t before = *bytes_read_so_far();
    auto samples = extract(clip);
    const std::uint64_t extraction = *bytes_read_so_far() - before;
    ASSERT_TRUE(samples) << samples.error();
    const std::string figures = "read " + std::to_string(extraction) + " bytes; decoding the sound alone reads " +
                                std::to_string(sound_alone) + ", the file holds " + std::to_string(size);
    // ffprobe's look at the file and the samples read from FFmpeg add a
    // little to what FFmpeg reads.
    EXPECT_LT(extraction, sound_alone + sound_alone / 4 + kMiB) << figures;
    EXPECT_LT(extraction, size / 2) << figures;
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

// ffprobe's look at the file and FFmpeg's decoding share the time limit and
// the stop: a stop during the look starts no FFmpeg.
TEST_F(AudioExtraction, AHungFfprobeOrFfmpegIsKilledAtTheTimeLimitOrOnStop) {
  const fs::path pid_file = temp_ / "pid";
  for (const std::string program : {"ffmpeg", "ffprobe"}) {
    SCOPED_TRACE(program);
    // Hung with its output open, then with its output closed, far longer
    // than any wait of a test: only the time limit ends it.
    for (const std::string quiet : {"", "exec >&- 2>&-; "}) {
      tools_.script(program, quiet + "exec sleep 600");
      const auto started = std::chrono::steady_clock::now();
      EXPECT_EQ(extract(temp_ / "any.mp4", {}, std::chrono::milliseconds(300)).error(),
                "Không đọc được âm thanh từ FFmpeg: quá 1 giây mà FFmpeg chưa giải mã xong.");
      EXPECT_LT(std::chrono::steady_clock::now() - started, testing::kPatience);
    }
    tools_.script(program, "echo $$ > '" + pid_file.string() + "'; exec sleep 30");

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
    EXPECT_EQ(tools_.started_programs().back(), program);
  }
}

TEST(AudioExtractionLimit, AllowsTenMinutesBeyondTheDuration) {
  EXPECT_EQ(extraction_time_limit(0), std::chrono::minutes(10));
  EXPECT_EQ(extraction_time_limit(90'000), std::chrono::minutes(10) + std::chrono::seconds(90));
  EXPECT_GT(extraction_time_limit(std::numeric_limits<std::uint64_t>::max()), std::chrono::hours(24 * 365));
}

}  // namespace
}  // namespace clipmora
