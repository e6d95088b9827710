// Measuring the speech loudness of a render and the gain that follows.

#include "render/speech_loudness.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/fake_tools.h"
#include "testing/temp_folder.h"
#include "support/test_media.h"

namespace clipmora {
namespace {

namespace fs = std::filesystem;

// What FFmpeg 5.1's ebur128 filter prints: an empty summary while the graph
// is first set up, the real one at the end.
constexpr const char* kTwoSummaries =
    "[Parsed_ebur128_5 @ 0x55] Summary:\n"
    "\n"
    "  Integrated loudness:\n"
    "    I:         -70.0 LUFS\n"
    "    Threshold:   0.0 LUFS\n"
    "Stream mapping:\n"
    "[Parsed_ebur128_5 @ 0x56] t: 0.1  TARGET:-23 LUFS    M:-120.7 S:-120.7     I: -70.0 LUFS       LRA:   0.0 LU\n"
    "[Parsed_ebur128_5 @ 0x56] Summary:\n"
    "\n"
    "  Integrated loudness:\n"
    "    I:         -19.5 LUFS\r\n"
    "    Threshold: -29.6 LUFS\n";

// Only text after the last "Summary:" counts, so the first summary's -70 is skipped. After it, the
// first "I:" line holding a number in LUFS wins: "loud" and the dB line are passed over and the
// later -9 is ignored. A trailing \r is tolerated, -inf counts as no reading, and text with no
// summary at all is a separate error.
TEST(IntegratedLoudness, IsReadFromTheLastSummary) {
  const std::vector<std::pair<std::string, Result<double>>> cases = {
      {kTwoSummaries, -19.5},
      {"Summary:\n  Integrated loudness:\n    I:         -23.0 LUFS\n", -23.0},
      {"Summary:\n  I: loud LUFS\n  I: -7 dB\n  I: +3.5 LUFS\n  I: -9 LUFS\n", 3.5},
      {"Summary:\n    I:         -inf LUFS\n", fail("Không đọc được độ to tích hợp của giọng nói.")},
      {"Summary:\n    LRA: 2.0 LU\n", fail("Không đọc được độ to tích hợp của giọng nói.")},
      {"    I:         -23.0 LUFS\n", fail("FFmpeg không trả kết quả đo độ to giọng nói.")},
  };
  for (const auto& [text, expected] : cases) {
    const auto read = read_integrated_loudness(text);
    ASSERT_EQ(read.ok(), expected.ok()) << text;
    if (read) {
      EXPECT_DOUBLE_EQ(*read, *expected) << text;
    } else {
      EXPECT_EQ(read.error(), expected.error()) << text;
    }
  }
}

TEST(VoiceGain, TwoMeasurementsLevelTheSpeechToMinus14) {
  struct Case {
    std::vector<double> loudness;  // what each measurement reads
    std::optional<double> gain;
    std::vector<std::optional<double>> measured_with;
  };
  const std::vector<Case> cases = {
      {{-23.0, -14.5}, 9.5, {std::nullopt, 9.0}},
      {{-70.0}, std::nullopt, {std::nullopt}},
      {{-69.0}, std::nullopt, {std::nullopt}},
      {{-68.9, -40.0}, 30.0, {std::nullopt, 30.0}},
      {{-50.0, -20.0}, 30.0, {std::nullopt, 30.0}},
      {{10.0, 0.0}, -30.0, {std::nullopt, -24.0}},
  };
  for (const auto& c : cases) {
    std::vector<std::optional<double>> measured_with;
    // Records each gain it is asked to measure with and answers the case's readings in turn; .at
    // throws if more measurements are made than the case lists.
    auto gain = decide_voice_gain([&](std::optional<double> gain_db) -> Result<double> {
      measured_with.push_back(gain_db);
      return c.loudness.at(measured_with.size() - 1);
    });
    ASSERT_TRUE(gain) << c.loudness[0];
    ASSERT_EQ(gain->has_value(), c.gain.has_value()) << c.loudness[0];
    if (c.gain) EXPECT_NEAR(**gain, *c.gain, 1e-9) << c.loudness[0];
    ASSERT_EQ(measured_with.size(), c.measured_with.size()) << c.loudness[0];
    for (std::size_t i = 0; i < measured_with.size(); ++i) {
      ASSERT_EQ(measured_with[i].has_value(), c.measured_with[i].has_value());
      if (measured_with[i]) EXPECT_NEAR(*measured_with[i], *c.measured_with[i], 1e-9);
    }
  }
  // A failing second measurement returns its error unchanged instead of a gain.
  int calls = 0;
  auto failed = decide_voice_gain([&](std::optional<double>) -> Result<double> {
    return ++calls == 1 ? Result<double>(-30.0) : fail("Đo độ to giọng nói thất bại: x");
  });
  EXPECT_EQ(failed.error(), "Đo độ to giọng nói thất bại: x");
}

class LoudnessMeasurement : public ::testing::Test {
 protected:
  // Source "a" has sound and "m" has none. "a" is cut from 1000 to 2500 ms, and "m" for 20 ms from
  // its start.
  LoudnessMeasurement() {
    request_.plan.sources = {{"a", "/v/a.mp4", "a", 10'000, true, 160, 120},
                             {"m", "/v/m.mp4", "m", 10'000, false, 160, 120}};
    request_.plan.segments = {{"a", 1000, 2500, "giữ"}, {"m", 0, 20, "giữ"}};
    inputs_ = {{"a", "file:/v/a.mp4"}, {"m", "file:/v/m.mp4"}};
  }

  // Goes through the render's own joined sound with no seek information, the temp folder as work
  // folder and no stop.
  Result<double> measure(std::optional<double> gain_db) {
    return measure_speech_loudness(tools_, request_, joined_sound_of_sources(request_, inputs_, {}), gain_db,
                                   temp_.path(), {});
  }

  testing::TempFolder temp_;
  testing::FakeTools tools_;
  RenderRequest request_;
  FfmpegSourceInputs inputs_;
};

TEST_F(LoudnessMeasurement, JoinsTheSegmentsSoundThroughTheRendersVoiceFilters) {
  const JoinedSound sound = joined_sound_of_sources(request_, inputs_, {});
  // Read as the render reads them: "a" by a seek, "m" from its start.
  EXPECT_EQ(loudness_arguments(sound, "file:/work/loudness-graph.txt"),
            (std::vector<std::string>{"-hide_banner", "-nostdin", "-nostats", "-noaccurate_seek", "-ss", "1.000", "-i",
                                      "file:/v/a.mp4", "-i", "file:/v/m.mp4", "-filter_complex_script",
                                      "file:/work/loudness-graph.txt", "-map", "[aout]", "-f", "null", "-"}));
  // A source whose picture starts after its cut does is read from its start.
  const auto late_picture =
      loudness_arguments(joined_sound_of_sources(request_, inputs_, {{"a", {2'000'000, std::nullopt}}}), "file:/g");
  // A picture starting 2 s in, after the cut's 1 s, gives no -ss: the file is read from 0 and
  // shifted back 1 s by -itsoffset.
  EXPECT_EQ(std::vector<std::string>(late_picture.begin() + 3, late_picture.begin() + 7),
            (std::vector<std::string>{"-itsoffset", "-1.000", "-i", "file:/v/a.mp4"}));
  // The cut is 1.5 s, so 72 000 samples at 48 kHz, and the fade out starts at 1.492 s so that it
  // ends with the cut.
  EXPECT_EQ(loudness_filter_graph(request_, sound, std::nullopt),
            // The render's chain: the sound on the file's clock, as long as its 45 frames.
            "[0:a:0]aresample=48000:first_pts=0,aformat=sample_fmts=fltp:sample_rates=48000:channel_layouts=stereo,"
            "afade=t=in:st=0:d=0.008,afade=t=out:st=1.492:d=0.008,atrim=end_sample=72000,apad=whole_len=72000,"
            "asetpts=N/SR/TB[a0];"
            // 20 ms are one frame at 30 a second.
            "anullsrc=r=48000:cl=stereo,atrim=end_sample=1600,asetpts=PTS-STARTPTS[a1];"
            "[a0][a1]concat=n=2:v=0:a=1[acat];[acat]highpass=f=80,afftdn=nr=12:nf=-50:tn=1,ebur128[aout]");
  // Without voice cleaning the high-pass and denoise drop out. A gain adds volume and then a
  // limiter run at 192 kHz ahead of the meter.
  request_.options.clean_voice = false;
  EXPECT_THAT(loudness_filter_graph(request_, sound, 9.0),
              ::testing::EndsWith("[acat]volume=9.00dB,aresample=192000,alimiter=limit=0.66:level=0:attack=1:"
                                  "release=50,aresample=48000,ebur128[aout]"));
}

TEST_F(LoudnessMeasurement, AFailedRunNamesItsLastThreeErrorLinesNewestFirstOrHowItEnded) {
  // Of "x", "a", "b\r" and "c", only the last three are named, newest first, with the \r removed.
  tools_.script("ffmpeg", "printf 'x\\na\\nb\\r\\nc\\n' >&2; exit 1");
  EXPECT_EQ(measure(std::nullopt).error(), "Đo độ to giọng nói thất bại: c | b | a");
  // A run ended without a word says how it ended.
  tools_.script("ffmpeg", "kill -KILL $$");
  EXPECT_EQ(measure(std::nullopt).error(), "Đo độ to giọng nói thất bại: bị dừng bởi tín hiệu SIGKILL.");
  // A run ended by a signal says so first: its last lines are the meter's
  // readings up to then, which do not tell why it stopped.
  tools_.script("ffmpeg", "printf 'Stream mapping:\\n' >&2; for t in 1 2 3; do printf \"t: 1.$t M: -21\\n\" >&2; done;"
                          "kill -KILL $$");
  EXPECT_EQ(measure(std::nullopt).error(),
            "Đo độ to giọng nói thất bại: bị dừng bởi tín hiệu SIGKILL (t: 1.3 M: -21 | t: 1.2 M: -21 | t: 1.1 M: -21)");
  // An exit code with nothing on stderr is named by its code, a clean exit with an unreadable
  // summary gives the reading error, and a program that cannot be found gives the start error.
  tools_.script("ffmpeg", "exit 3");
  EXPECT_EQ(measure(std::nullopt).error(), "Đo độ to giọng nói thất bại: thoát với mã 3 mà không báo lỗi.");
  tools_.script("ffmpeg", "echo 'Summary:' >&2; exit 0");
  EXPECT_EQ(measure(std::nullopt).error(), "Không đọc được độ to tích hợp của giọng nói.");
  tools_.remove("ffmpeg");
  EXPECT_EQ(measure(std::nullopt).error(),
            "Không chạy được FFmpeg để đo độ to giọng nói: No such file or directory");
}

// Checks against a real FFmpeg: the tone reads between -30 and -10 LUFS, and 6 dB of gain raises
// it by 6 within 1 LU.
TEST_F(LoudnessMeasurement, TheRealFfmpegMeasuresATone) {
  // A sine at FFmpeg's default level reads about -21 LUFS; the first, empty
  // summary of this FFmpeg reads -70, which would count as silence.
  const fs::path clip = testing::make_test_clip(temp_.path(), "tone", {.seconds = 2.0});
  request_.plan.sources = {{"a", clip.string(), "a", 2000, true, 160, 120}};
  request_.plan.segments = {{"a", 0, 2000, "giữ"}};
  request_.options.clean_voice = false;
  inputs_ = {{"a", "file:" + clip.string()}};
  auto loudness = measure(std::nullopt);
  ASSERT_TRUE(loudness) << loudness.error();
  EXPECT_GT(*loudness, -30.0);
  EXPECT_LT(*loudness, -10.0);
  auto louder = measure(6.0);
  ASSERT_TRUE(louder) << louder.error();
  EXPECT_NEAR(*louder, *loudness + 6.0, 1.0);
}

// Only segments count: a source without sound alone gives false, and so does a segment whose
// source id is not in the plan.
TEST(PlanAudio, OnlySegmentsWhoseSourceHasSoundCount) {
  EditPlan plan;
  plan.sources = {{"a", "/a", "a", 1000, true, 2, 2}, {"m", "/m", "m", 1000, false, 2, 2}};
  plan.segments = {{"m", 0, 10, "x"}};
  EXPECT_FALSE(plan_has_audio(plan));
  plan.segments.push_back({"a", 0, 10, "x"});
  EXPECT_TRUE(plan_has_audio(plan));
  plan.segments = {{"gone", 0, 10, "x"}};
  EXPECT_FALSE(plan_has_audio(plan));
}

}  // namespace
}  // namespace clipmora
