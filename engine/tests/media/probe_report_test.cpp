// What probing derives from a path and from ffprobe's report, without ffprobe.

#include "media/probe_report.h"

#include <gtest/gtest.h>

#include <limits>

namespace clipmora {
namespace {

struct ExtensionCase {
  std::string path;
  std::optional<std::string> failure;  // none: accepted
};

TEST(ProbeReport, AcceptsTheVideoExtensionsOfThePathAsPassed) {
  const std::vector<ExtensionCase> cases = {
      {"/v/clip.mp4", std::nullopt},
      {"clip.MOV", std::nullopt},
      {"CLIP.MP4", std::nullopt},
      {"a.b.mkv", std::nullopt},
      {"..mp4", std::nullopt},  // the last "." is not the only one
      {"/v/x.m2ts", std::nullopt},
      {"/v/x.WebM", std::nullopt},
      {"clip.mpg", "Định dạng .mpg chưa được hỗ trợ."},
      {"clip.Mp4x", "Định dạng .mp4x chưa được hỗ trợ."},
      {"clip.", "Định dạng . chưa được hỗ trợ."},
      {"clip.MÖV", "Định dạng .mÖv chưa được hỗ trợ."},  // only ASCII letters are lowered
      {".mp4", "Video không có phần mở rộng hợp lệ."},
      {"/v/.mp4", "Video không có phần mở rộng hợp lệ."},
      {"/v/clip", "Video không có phần mở rộng hợp lệ."},
      {"/v.mp4/..", "Video không có phần mở rộng hợp lệ."},
      {"clip.\xff\xfe", "Video không có phần mở rộng hợp lệ."},
  };
  for (const auto& [path, failure] : cases) {
    const auto checked = check_video_extension(path);
    if (failure) {
      ASSERT_FALSE(checked) << path;
      EXPECT_EQ(checked.error(), *failure) << path;
    } else {
      EXPECT_TRUE(checked) << path << ": " << checked.error();
    }
  }
}

TEST(ProbeReport, ReadsNumbersFromFfprobeTexts) {
  EXPECT_EQ(read_decimal_float("12.345000"), 12.345);
  EXPECT_EQ(read_decimal_float("+1e3"), 1000.0);
  EXPECT_EQ(read_decimal_float("-2.5"), -2.5);
  EXPECT_EQ(read_decimal_float(".5"), 0.5);
  EXPECT_TRUE(std::isinf(*read_decimal_float("inf")));
  for (const char* text : {"", "+", "-", "1.5s", " 1", "1 ", "0x10", "++1", "1/2"}) {
    EXPECT_FALSE(read_decimal_float(text)) << text;
  }

  EXPECT_EQ(read_unsigned_decimal("+123"), 123u);
  EXPECT_EQ(read_unsigned_decimal("18446744073709551615"), std::numeric_limits<std::uint64_t>::max());
  for (const char* text : {"", "+", "-1", "12a", "1.0", "18446744073709551616", " 1"}) {
    EXPECT_FALSE(read_unsigned_decimal(text)) << text;
  }

  EXPECT_EQ(duration_ms_from_seconds(12.3456), 12346u);
  EXPECT_EQ(duration_ms_from_seconds(1.5), 1500u);
  EXPECT_EQ(duration_ms_from_seconds(0.0005), 1u);  // half away from zero
  EXPECT_EQ(duration_ms_from_seconds(1e300), std::numeric_limits<std::uint64_t>::max());
}

struct FrameRateCase {
  std::optional<std::string> average;
  std::optional<std::string> real;
  double expected;
};

TEST(ProbeReport, FrameRateFromTheAverageWhenPresentElseTheRealRate) {
  const std::vector<FrameRateCase> cases = {
      {"30000/1001", "30/1", 29.97002997002997},
      {"25/1", std::nullopt, 25.0},
      {"0/0", "25/1", 0.0},  // presence alone decides
      {std::nullopt, "30/1", 30.0},
      {"30", std::nullopt, 30.0},
      {"x/2", std::nullopt, 0.0},
      {"50/y", std::nullopt, 50.0},
      {"50/2/7", std::nullopt, 25.0},
      {"1/0", std::nullopt, 0.0},
      {"inf/1", std::nullopt, 0.0},  // never a rate that is not a number
      {std::nullopt, std::nullopt, 0.0},
  };
  for (const auto& [average, real, expected] : cases) {
    ProbeStream stream;
    stream.avg_frame_rate = average;
    stream.r_frame_rate = real;
    EXPECT_EQ(stream_frame_rate(stream), expected) << average.value_or("-") << " " << real.value_or("-");
  }
}

TEST(ProbeReport, SourceIdHashesThePathSizeAndDurationInBinary) {
  // sha256("/v/clip.mp4" ‖ 1234 as u64 LE ‖ 12346 as u64 LE), first 16 digits.
  EXPECT_EQ(media_source_id("/v/clip.mp4", 1234, 12346), "458968be6cc0745a");
  EXPECT_NE(media_source_id("/v/clip.mp4", 1235, 12346), media_source_id("/v/clip.mp4", 1234, 12346));
}

ProbeStream stream_of(std::string type, std::optional<std::string> codec) {
  ProbeStream stream;
  stream.codec_type = std::move(type);
  stream.codec_name = std::move(codec);
  return stream;
}

class SourceFromReport : public ::testing::Test {
 protected:
  Result<MediaSource> derive(const ProbeOutput& report) {
    return media_source_from_report(report, "/v/clip.mp4", "clip.mp4", [this] {
      ++size_queries_;
      return std::uint64_t{777};
    });
  }
  ProbeOutput full_report() {
    ProbeStream video = stream_of("video", "h264");
    video.width = 1920;
    video.height = 1080;
    video.avg_frame_rate = "30000/1001";
    return ProbeOutput{{stream_of("data", "bin"), video, stream_of("audio", "aac")}, ProbeFormat{"12.3456", "1234"}};
  }
  int size_queries_ = 0;
};

TEST_F(SourceFromReport, BuildsTheRecordFromTheFirstVideoAndAudioStreams) {
  auto source = derive(full_report());
  ASSERT_TRUE(source) << source.error();
  EXPECT_EQ(*source, (MediaSource{"458968be6cc0745a", "/v/clip.mp4", "clip.mp4", 12346, 1920, 1080, 29.97002997002997,
                                  "h264", "aac", true, 1234}));
  EXPECT_EQ(size_queries_, 0);
}

TEST_F(SourceFromReport, FillsWhatTheReportLacks) {
  ProbeOutput report = full_report();
  report.streams = {stream_of("video", std::nullopt), stream_of("audio", std::nullopt), stream_of("audio", "mp3")};
  report.format.size = "-1";
  auto source = derive(report);
  ASSERT_TRUE(source) << source.error();
  EXPECT_EQ(source->video_codec, "unknown");
  EXPECT_EQ(source->width, 0u);
  EXPECT_EQ(source->height, 0u);
  EXPECT_EQ(source->frame_rate, 0.0);
  EXPECT_TRUE(source->has_audio);
  EXPECT_EQ(source->audio_codec, std::nullopt);
  EXPECT_EQ(source->size_bytes, 777u);
  EXPECT_EQ(size_queries_, 1);

  report.streams = {stream_of("video", "")};
  report.format.size = std::nullopt;
  source = derive(report);
  ASSERT_TRUE(source) << source.error();
  EXPECT_EQ(source->video_codec, "");
  EXPECT_FALSE(source->has_audio);
  EXPECT_EQ(source->size_bytes, 777u);
}

TEST_F(SourceFromReport, RefusesReportsWithoutPictureOrDuration) {
  ProbeOutput audio_only{{stream_of("audio", "aac"), stream_of("Video", "h264")}, ProbeFormat{}};
  EXPECT_EQ(derive(audio_only).error(), "Tệp không có luồng hình ảnh.");
  for (std::optional<std::string> duration :
       {std::optional<std::string>(), std::optional<std::string>("0.000000"), std::optional<std::string>("-1"),
        std::optional<std::string>("N/A"), std::optional<std::string>("inf"), std::optional<std::string>("nan")}) {
    ProbeOutput report = full_report();
    report.format.duration = duration;
    EXPECT_EQ(derive(report).error(), "Không xác định được thời lượng video.") << duration.value_or("absent");
  }
}

}  // namespace
}  // namespace clipmora
