// The FFmpeg command line and filter graph of a render.

#include "render/render_command.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace clipmora {
namespace {

TEST(SegmentAudioChain, FadesEveryCutOfAtLeast32Ms) {
  const std::string kFormat = "aresample=48000,aformat=sample_fmts=fltp:sample_rates=48000:channel_layouts=stereo";
  EXPECT_EQ(segment_audio_chain(0, true, 31), "[0:a:0]" + kFormat + ",asetpts=PTS-STARTPTS[a0];");
  EXPECT_EQ(segment_audio_chain(2, true, 32),
            "[2:a:0]" + kFormat +
                ",afade=t=in:st=0:d=0.008,afade=t=out:st=0.024:d=0.008,asetpts=PTS-STARTPTS[a2];");
  EXPECT_EQ(segment_audio_chain(1, true, 12'345),
            "[1:a:0]" + kFormat +
                ",afade=t=in:st=0:d=0.008,afade=t=out:st=12.337:d=0.008,asetpts=PTS-STARTPTS[a1];");
  EXPECT_EQ(segment_audio_chain(3, false, 2'500),
            "anullsrc=r=48000:cl=stereo,atrim=duration=2.500,asetpts=PTS-STARTPTS[a3];");
}

TEST(VoiceChain, CleanUpThenGain) {
  EXPECT_EQ(voice_chain(true, true, 9.5), "highpass=f=80,afftdn=nr=12:nf=-50:tn=1,volume=9.50dB");
  EXPECT_EQ(voice_chain(true, true, std::nullopt), "highpass=f=80,afftdn=nr=12:nf=-50:tn=1");
  EXPECT_EQ(voice_chain(true, false, -3.456), "volume=-3.46dB");
  EXPECT_EQ(voice_chain(false, false, 9.5), "anull");
  EXPECT_EQ(voice_chain(false, true, 9.5), "highpass=f=80,afftdn=nr=12:nf=-50:tn=1");
}

TEST(OutputFrameRate, TheRequestsRateElseTheFirstSourcesBelow30) {
  RenderRequest request;
  request.plan.segments = {{"b", 0, 1000, "x"}};
  EXPECT_EQ(output_frame_rate(request), 30u);  // no analysis

  ProjectAnalysis analysis;
  analysis.sources.resize(2);
  analysis.sources[0].source.id = "a";
  analysis.sources[0].source.frame_rate = 24;
  analysis.sources[1].source.id = "b";
  request.analysis = analysis;
  const std::vector<std::pair<double, std::uint32_t>> cases = {
      {25, 25}, {24.5, 25}, {23.976, 24}, {29.49, 29}, {29.97, 30}, {59.94, 30}, {0, 30}, {0.4, 30}, {1.0, 1},
      {-5, 30}, {1e12, 30},
  };
  for (const auto& [rate, expected] : cases) {
    request.analysis->sources[1].source.frame_rate = rate;
    EXPECT_EQ(output_frame_rate(request), expected) << rate;
  }
  request.plan.segments = {{"c", 0, 1000, "x"}};
  EXPECT_EQ(output_frame_rate(request), 30u);  // the source is not analysed
  request.fps = 60;
  EXPECT_EQ(output_frame_rate(request), 60u);
}

}  // namespace
}  // namespace clipmora
