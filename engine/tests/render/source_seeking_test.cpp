// What a render learns from ffprobe about where to seek in its sources. A
// script stands in for ffprobe with the reports the real one writes.

#include "render/source_seeking.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <future>

#include "support/fake_tools.h"
#include "testing/temp_folder.h"
#include "testing/waiting.h"

namespace clipmora {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

// ffprobe's reports on an MP4 whose picture starts half a second after its
// sound, and on an MPEG-TS whose sound (with the AAC encoder's priming)
// starts 21.3 ms before its picture, with a key frame every half second,
// each decoded two frames before it is shown.
constexpr const char* kLatePictureMp4 =
    R"({"streams": [{"start_time": "0.500000"}],
        "format": {"format_name": "mov,mp4,m4a,3gp,3g2,mj2", "start_time": "0.000000"}})";
constexpr const char* kTransportStream =
    R"({"programs": [{"program_id": 1, "streams": [{"start_time": "1.466667"}]}],
        "streams": [{"start_time": "1.466667"}],
        "format": {"format_name": "mpegts", "start_time": "1.445333"}})";
constexpr const char* kTransportStreamPackets =
    R"({"packets": [{"pts_time": "1.466667", "dts_time": "1.400000", "flags": "K_"},
                    {"pts_time": "1.566667", "dts_time": "1.433333", "flags": "__"},
                    {"pts_time": "1.500000", "dts_time": "1.466667", "flags": "__"},
                    {"flags": "K_"},
                    {"pts_time": "1.966667", "dts_time": "1.900000", "flags": "K_",
                     "side_data_list": [{"side_data_type": "MPEGTS Stream ID"}]},
                    {"pts_time": "2.466667", "dts_time": "2.400000", "flags": "K_"}]})";
constexpr const char* kNoKeyFramePackets =
    R"({"packets": [{"pts_time": "1.466667", "dts_time": "1.400000", "flags": "__"}]})";

class SourceSeekingProbe : public ::testing::Test {
 protected:
  SourceSeekingProbe() {
    for (const std::string id : {"mp4", "ts", "ts-without-key-frames", "failing", "garbled", "slow", "unused"}) {
      plan_.sources.push_back({id, "/v/" + id, id, 60'000, true, 160, 120});
      if (id != "unused") inputs_[id] = "file:/v/" + id;
    }
  }

  // ffprobe answers with the report of the file named last, and records its arguments.
  void fake_ffprobe() {
    const auto file = [this](const std::string& name, const char* text) {
      std::ofstream(temp_ / name) << text;
      return "'" + (temp_ / name).string() + "'";
    };
    tools_.script("ffprobe", "echo \"$*\" >> '" + log_.string() + "'\ncase \"$*\" in\n"
                             "  *packet=*file:/v/ts) cat " + file("ts-packets", kTransportStreamPackets) + " ;;\n"
                             "  *packet=*file:/v/ts-without-key-frames) cat " + file("none", kNoKeyFramePackets) + " ;;\n"
                             "  *file:/v/mp4) cat " + file("mp4", kLatePictureMp4) + " ;;\n"
                             "  *file:/v/ts*) cat " + file("ts", kTransportStream) + " ;;\n"
                             "  *file:/v/garbled) echo '{\"format\": ' ;;\n"
                             "  *file:/v/slow) exec sleep 600 ;;\n"
                             "  *) echo 'No such file' >&2; exit 1 ;;\n"
                             "esac");
  }

  std::vector<std::string> runs() const {
    std::ifstream in(log_);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  testing::TempFolder temp_;
  testing::FakeTools tools_;
  fs::path log_ = temp_ / "runs";
  EditPlan plan_;
  FfmpegSourceInputs inputs_;
};

// The MP4 gives where its picture starts; the MPEG-TS its key frames too,
// each shown and sought on the file's clock (a decoding time before the
// file's start counts as its start), read a second past its last cut's
// start. A source whose report fails, cannot be read or holds no key frame
// keeps the default: every cut seeks to its own start.
TEST_F(SourceSeekingProbe, LearnsWherePicturesStartAndWhereTimeStampedFilesHaveKeyFrames) {
  fake_ffprobe();
  plan_.segments = {{"mp4", 3000, 4000, "giữ"}, {"ts", 3800, 5300, "giữ"}, {"ts", 800, 2000, "giữ"},
                    {"ts-without-key-frames", 0, 1000, "giữ"}, {"failing", 0, 1000, "giữ"},
                    {"garbled", 0, 1000, "giữ"}, {"unused", 0, 1000, "giữ"}};
  const SourceSeekings seekings = probe_source_seekings(tools_, plan_, inputs_, {});
  EXPECT_EQ(seekings,
            (SourceSeekings{{"mp4", {500'000, std::nullopt}},
                            {"ts", {21'334, std::vector<KeyFrame>{{21'334, 0}, {521'334, 455}, {1'021'334, 955}}}}}));

  const auto ran = runs();
  // In order of source id: failing, garbled, mp4, ts and ts-without-key-frames.
  ASSERT_EQ(ran.size(), 7u) << ::testing::PrintToString(ran);
  for (const std::string& run : ran) EXPECT_THAT(run, HasSubstr("-v error -select_streams v:0 "));
  EXPECT_THAT(ran[2], Not(HasSubstr("packet")));
  EXPECT_EQ(ran[3], "-v error -select_streams v:0 -show_entries format=format_name,start_time:stream=start_time -of "
                    "json file:/v/ts");
  EXPECT_EQ(ran[4], "-v error -select_streams v:0 -read_intervals %+4.800 -show_entries "
                    "packet=pts_time,dts_time,flags -of json file:/v/ts");
  EXPECT_THAT(ran[6], HasSubstr("packet=pts_time,dts_time,flags -of json file:/v/ts-without-key-frames"));
}

TEST_F(SourceSeekingProbe, AProbeThatRunsOutOfTimeIsKilledAndItsSourceKeepsTheDefault) {
  fake_ffprobe();
  plan_.segments = {{"slow", 0, 1000, "giữ"}};
  EXPECT_EQ(probe_source_seekings(tools_, plan_, inputs_, {}, std::chrono::milliseconds(200)), SourceSeekings{});
  tools_.remove("ffprobe");
  EXPECT_EQ(probe_source_seekings(tools_, plan_, inputs_, {}), SourceSeekings{});
}

// A stop (the render cancelled, the request ended) kills the running ffprobe
// and starts none for the sources after it, which keep the default.
TEST_F(SourceSeekingProbe, AStopKillsTheRunningProbeAndAsksAboutNoFurtherSource) {
  fake_ffprobe();
  // Probed in order of source id: mp4, slow, ts.
  plan_.segments = {{"ts", 0, 1000, "giữ"}, {"slow", 0, 1000, "giữ"}, {"mp4", 0, 1000, "giữ"}};
  std::stop_source stop;
  auto probing = std::async(std::launch::async,
                            [&] { return probe_source_seekings(tools_, plan_, inputs_, stop.get_token()); });
  ASSERT_TRUE(testing::eventually([&] { return runs().size() == 2; }));
  stop.request_stop();
  ASSERT_TRUE(testing::await_in_time(probing, testing::kPatience, [] {}));
  EXPECT_EQ(probing.get(), (SourceSeekings{{"mp4", {500'000, std::nullopt}}}));
  EXPECT_EQ(tools_.started_programs().size(), 2u);
}

// Where FFmpeg seeks for a cut: to the cut's start in a file with an index
// once the picture has started, to the key frame shown at or before it in a
// file sought by time stamps; nowhere (the file read from its start) before
// either.
TEST(CutSeek, LandsWhereThePictureCanBeDecodedFrom) {
  const SourceSeeking late_picture{500'000, std::nullopt};
  const SourceSeeking time_stamped{21'334, std::vector<KeyFrame>{{21'334, 0}, {521'334, 455}, {1'021'334, 955}}};
  const struct {
    const SourceSeeking& seeking;
    std::uint64_t cut_start_ms;
    std::optional<std::uint64_t> seek_ms;
  } cases[] = {
      {SourceSeeking{}, 0, std::nullopt},
      {SourceSeeking{}, 1, 1},
      {late_picture, 499, std::nullopt},
      {late_picture, 500, 500},
      {time_stamped, 521, std::nullopt},
      {time_stamped, 522, 455},
      {time_stamped, 1021, 455},
      {time_stamped, 1022, 955},
      {time_stamped, 60'000, 955},
  };
  for (const auto& c : cases) EXPECT_EQ(cut_seek_ms(c.seeking, c.cut_start_ms), c.seek_ms) << c.cut_start_ms;
}

}  // namespace
}  // namespace clipmora
