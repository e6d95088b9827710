/*
 * Tests three pure helpers of the chunk decoder through table-driven cases. The first is the audio
 * context size chosen for a chunk's span, the second is the progress percent and position reported
 * while whisper works through a chunk, and the third is the text given for a whisper failure code.
 * Each parameter struct has a PrintTo so that a failing case names its span.
 */
#include "speech/chunk_decoder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>

namespace clipmora {
namespace {

struct AudioCtxCase {
  float start;
  float end;
  std::int32_t audio_ctx;
};

void PrintTo(const AudioCtxCase& c, std::ostream* out) { *out << c.start << ".." << c.end; }

class DecodeAudioCtx : public ::testing::TestWithParam<AudioCtxCase> {};

TEST_P(DecodeAudioCtx, ShrinksTheWindowToTheChunkPlusAMargin) {
  EXPECT_EQ(decode_audio_ctx(GetParam().start, GetParam().end), GetParam().audio_ctx)
      << GetParam().start << ".." << GetParam().end;
}

// The cases fit 64 plus 50 per second of span, capped at 1500: 10 s gives 564 and 6 s gives 364,
// while 29 s would give 1514 and is capped. Empty, reversed and NaN spans give 64, and a huge end
// gives the cap.
INSTANTIATE_TEST_SUITE_P(Cases, DecodeAudioCtx,
                         ::testing::Values(AudioCtxCase{0.0f, 10.0f, 564}, AudioCtxCase{5.0f, 34.0f, 1500},
                                           AudioCtxCase{0.0f, 30.0f, 1500}, AudioCtxCase{0.0f, 28.0f, 1464},
                                           AudioCtxCase{2.0f, 8.0f, 364}, AudioCtxCase{1.0f, 1.0f, 64},
                                           AudioCtxCase{4.0f, 3.0f, 64}, AudioCtxCase{0.0f, std::nanf(""), 64},
                                           AudioCtxCase{0.0f, 1e30f, 1500}));

struct ProgressCase {
  int whisper_percent;
  float start;
  float end;
  float total;
  int percent;
  float position;
};

void PrintTo(const ProgressCase& c, std::ostream* out) {
  *out << c.whisper_percent << "% of " << c.start << ".." << c.end << " of " << c.total;
}

class DecodeProgressPercent : public ::testing::TestWithParam<ProgressCase> {};

TEST_P(DecodeProgressPercent, RunsFromEightToNinetySevenOverTheRecording) {
  const ProgressCase& c = GetParam();
  const DecodeProgress progress = decode_progress(c.whisper_percent, c.start, c.end, c.total);
  EXPECT_EQ(progress.percent, c.percent);
  EXPECT_FLOAT_EQ(progress.position, c.position);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DecodeProgressPercent,
    ::testing::Values(ProgressCase{0, 0.0f, 10.0f, 10.0f, 8, 0.0f}, ProgressCase{100, 0.0f, 10.0f, 10.0f, 97, 10.0f},
                      ProgressCase{50, 2.0f, 4.0f, 10.0f, 34, 3.0f}, ProgressCase{377, 2.0f, 4.0f, 10.0f, 43, 4.0f},
                      ProgressCase{-20, 2.0f, 4.0f, 10.0f, 25, 2.0f}, ProgressCase{100, 20.0f, 30.0f, 20.0f, 97, 30.0f},
                      ProgressCase{10, 0.0f, 1.0f, 0.0f, 97, 0.1f}, ProgressCase{0, -5.0f, 1.0f, 10.0f, 8, -5.0f}));

TEST(DecodeFailureCause, NamesTheKnownCodesAndGivesOthersGenerically) {
  EXPECT_EQ(decode_failure_cause(-1), "Failed to calculate the spectrogram for some reason.");
  EXPECT_EQ(decode_failure_cause(7), "Failed to run the encoder.");
  EXPECT_EQ(decode_failure_cause(8), "Failed to run the decoder.");
  EXPECT_EQ(decode_failure_cause(-6), "Generic whisper error. Varies depending on the function. Error code: -6");
}

}  // namespace
}  // namespace clipmora
