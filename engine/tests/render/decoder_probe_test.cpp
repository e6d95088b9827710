// Probing the hardware decoders of a render's sources. There is no graphics
// card decoder here: the real FFmpeg leaves every source on the processor,
// and scripts stand in for the decoders that work or fail.

#include "render/decoder_probe.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <mutex>

#include "render/support/recording_ffmpeg.h"
#include "support/fake_tools.h"
#include "testing/temp_folder.h"
#include "support/test_media.h"

namespace clipmora {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Each source's id is also its title, and it lasts 60 000 ms at 320x240. Its /videos path need not
// exist: the probes read the input given in the inputs map, such as file:/v/a.mp4 in the fixture.
SourceVideo source(const std::string& id) { return {id, "/videos/" + id + ".mp4", id, 60'000, true, 320, 240}; }
// Each segment lasts exactly 1000 ms from start_ms. Probing uses only the source id and the start.
EditSegment segment(const std::string& source_id, std::uint64_t start_ms) {
  return {source_id, start_ms, start_ms + 1000, "giữ"};
}

// The list order is the probe order. Automatic tries DirectX 11 before DirectX 12, which is why
// the automatic test's run list alternates d3d11va and then d3d12va for each source. The CPU
// option gives an empty list, so nothing is probed.
TEST(DecoderCandidates, FollowTheDecoderOption) {
  using enum HardwareDecoder;
  EXPECT_THAT(decoder_candidates(RenderDecoder::automatic), ElementsAre(d3d11va, d3d12va));
  EXPECT_THAT(decoder_candidates(RenderDecoder::d3d11va), ElementsAre(d3d11va));
  EXPECT_THAT(decoder_candidates(RenderDecoder::d3d12va), ElementsAre(d3d12va));
  EXPECT_THAT(decoder_candidates(RenderDecoder::cuda), ElementsAre(cuda));
  EXPECT_THAT(decoder_candidates(RenderDecoder::cpu), IsEmpty());
}

TEST(DecoderLabel, NamesTheDecodersAndHowManySourcesUseThem) {
  using enum HardwareDecoder;
  // Each case is a decoder map, the number of sources and the expected label. An empty map reads
  // "CPU". One decoder covering every source is named alone. Partial cover appends "k/n video, còn
  // lại CPU". Two different decoders are listed DirectX 11 first, whatever the map order, and keep
  // the count suffix even at 2/2.
  const std::vector<std::tuple<DecoderMap, std::size_t, std::string>> cases = {
      {{}, 2, "CPU"},
      {{{"a", d3d12va}}, 1, "card đồ họa (DirectX 12)"},
      {{{"a", cuda}, {"b", cuda}}, 2, "card NVIDIA (CUDA)"},
      {{{"a", d3d11va}}, 2, "card đồ họa (DirectX 11) cho 1/2 video, còn lại CPU"},
      {{{"a", d3d12va}, {"b", d3d11va}}, 2,
       "card đồ họa (DirectX 11), card đồ họa (DirectX 12) cho 2/2 video, còn lại CPU"},
  };
  for (const auto& [decoders, count, label] : cases) EXPECT_EQ(decoder_label(decoders, count), label);
}

// The failure text is wrapped after a fixed prefix and kept to 160 characters, not bytes. 200
// copies of a three-byte letter (600 bytes) keep exactly 160 letters (480 bytes) and no broken
// sequence.
TEST(DecoderLabel, TheFallbackLabelKeeps160CharactersOfTheFailure) {
  EXPECT_EQ(cpu_fallback_label("FFmpeg dựng thất bại: Error synchronizing"),
            "CPU (card đồ họa lỗi khi xuất: FFmpeg dựng thất bại: Error synchronizing)");
  std::string long_failure;
  for (int i = 0; i < 200; ++i) long_failure += "ồ";
  std::string kept;
  for (int i = 0; i < 160; ++i) kept += "ồ";
  EXPECT_EQ(cpu_fallback_label(long_failure), "CPU (card đồ họa lỗi khi xuất: " + kept + ")");
}

TEST(ProbeSources, EachSourceOnceAtItsFirstUse) {
  EditPlan plan;
  plan.sources = {source("a"), source("b")};
  // b appears first at 5000 and again at 1000, but it is probed at 5000, its first use in plan
  // order, not its earliest time. The segment on "missing" has no source, so it adds nothing.
  plan.segments = {segment("b", 5000), segment("a", 0), segment("b", 1000), segment("missing", 0)};
  const auto sources = probe_sources(plan);
  ASSERT_EQ(sources.size(), 2u);
  EXPECT_EQ(sources[0].source_id, "b");
  EXPECT_EQ(sources[0].probe_ms, 5000u);
  EXPECT_EQ(sources[1].source_id, "a");
  EXPECT_EQ(sources[1].probe_ms, 0u);
  // The start of 5000 ms is written as "5.000" seconds. Twelve frames of the first video stream
  // are decoded into the null muxer, so a probe writes no file.
  EXPECT_EQ(probe_arguments(HardwareDecoder::d3d11va, 5000, "file:/v/b.mp4"),
            (std::vector<std::string>{"-hide_banner", "-nostdin", "-v", "error", "-hwaccel", "d3d11va", "-ss", "5.000",
                                      "-i", "file:/v/b.mp4", "-map", "0:v:0", "-frames:v", "12", "-f", "null", "-"}));
}

class DecoderProbing : public ::testing::Test {
 protected:
  // Source a is first used at 2000 ms and b at 0 ms. That is why the runs below seek to 2.000 for
  // a.mp4 and to 0.000 for b.mp4.
  DecoderProbing() {
    request_.plan.sources = {source("a"), source("b")};
    request_.plan.segments = {segment("a", 2000), segment("b", 0)};
    inputs_ = {{"a", "file:/v/a.mp4"}, {"b", "file:/v/b.mp4"}};
  }

  void fake_ffmpeg(const std::string& body) { ffmpeg_.script(body); }
  std::vector<std::string> runs() const { return ffmpeg_.runs(); }
  // The sink appends under mutex_, so events_ stays whole even if the probe calls the sink off the
  // test thread.
  DecoderChoice probe(std::chrono::milliseconds limit = kDecoderProbeTimeLimit) {
    return probe_hardware_decoders(tools_, request_, inputs_, EventSink([this](JsonValue event) {
                                     std::lock_guard lock(mutex_);
                                     events_.push_back(std::move(event));
                                   }),
                                   {}, limit);
  }

  testing::TempFolder temp_;
  testing::FakeTools tools_;
  // This is declared after temp_ and tools_ because its initializer uses both, and members are
  // built in declaration order.
  testing::RecordingFfmpeg ffmpeg_{tools_, temp_ / "runs"};
  RenderRequest request_;
  FfmpegSourceInputs inputs_;
  std::mutex mutex_;
  std::vector<JsonValue> events_;
};

// There are four runs, done source by source. For a, DirectX 11 fails and then DirectX 12
// succeeds. For b, both fail, so b is left on the CPU. Only one "preparing" event is sent for the
// whole probe, not one per run.
TEST_F(DecoderProbing, AutoKeepsTheFirstDecoderThatWorksPerSource) {
  // DirectX 11 fails for both sources; DirectX 12 works for "a" only.
  fake_ffmpeg(R"(case "$*" in *"d3d12va"*"a.mp4"*) exit 0;; *) exit 1;; esac)");
  const auto choice = probe();
  EXPECT_EQ(choice.decoders, (DecoderMap{{"a", HardwareDecoder::d3d12va}}));
  EXPECT_EQ(choice.label, "card đồ họa (DirectX 12) cho 1/2 video, còn lại CPU");
  EXPECT_THAT(runs(), ElementsAre(::testing::HasSubstr("-hwaccel d3d11va -ss 2.000 -i file:/v/a.mp4"),
                                  ::testing::HasSubstr("-hwaccel d3d12va -ss 2.000 -i file:/v/a.mp4"),
                                  ::testing::HasSubstr("-hwaccel d3d11va -ss 0.000 -i file:/v/b.mp4"),
                                  ::testing::HasSubstr("-hwaccel d3d12va -ss 0.000 -i file:/v/b.mp4")));
  ASSERT_EQ(events_.size(), 1u);
  EXPECT_EQ(events_[0],
            JsonValue::parse(R"({"stage":"preparing","percent":1,"message":"Đang thử đọc video bằng card đồ họa..."})"));
}

// The two marker cases exit 0 but still count as failures because of their error text. The third
// hangs and is stopped by the 300 ms limit. In every case the label falls back to "CPU".
TEST_F(DecoderProbing, AProbeFailsOnAMarkerAHangOrAMissingProgram) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"echo 'Device creation failed: -12.' >&2; exit 0", "marker with exit 0"},
      {"echo '[h264] Failed setup for format d3d11' >&2; exit 0", "another marker"},
      {"exec sleep 600", "past the time limit"},
  };
  request_.options.decoder = RenderDecoder::d3d11va;
  for (const auto& [body, what] : cases) {
    fake_ffmpeg(body);
    const auto choice = probe(std::chrono::milliseconds(300));
    EXPECT_THAT(choice.decoders, IsEmpty()) << what;
    EXPECT_EQ(choice.label, "CPU") << what;
  }
  // Error text without a known marker does not fail the probe. The single decoder then covers both
  // sources, so the label has no count suffix.
  fake_ffmpeg("echo 'some warning' >&2; exit 0");
  EXPECT_EQ(probe().label, "card đồ họa (DirectX 11)");
  // Without the program the probe does not error out; it just answers "CPU".
  tools_.remove("ffmpeg");
  EXPECT_EQ(probe().label, "CPU");
}

// With the CPU option, no FFmpeg run is started and no "preparing" event is sent, even though the
// script would succeed.
TEST_F(DecoderProbing, TheCpuOptionProbesNothing) {
  request_.options.decoder = RenderDecoder::cpu;
  fake_ffmpeg("exit 0");
  const auto choice = probe();
  EXPECT_THAT(choice.decoders, IsEmpty());
  EXPECT_EQ(choice.label, "CPU");
  EXPECT_THAT(runs(), IsEmpty());
  EXPECT_THAT(events_, IsEmpty());
}

TEST_F(DecoderProbing, TheRealFfmpegHasNoHardwareDecoderHere) {
  // This makes a real one-second clip in the temp folder, since the real FFmpeg needs a decodable
  // file to probe.
  const fs::path clip = testing::make_test_clip(temp_.path(), "clip", {.seconds = 1.0});
  request_.plan.sources = {source("a")};
  request_.plan.sources[0].path = clip.string();
  request_.plan.segments = {segment("a", 0)};
  inputs_ = {{"a", "file:" + clip.string()}};
  EXPECT_EQ(probe().label, "CPU");
}

}  // namespace
}  // namespace clipmora
