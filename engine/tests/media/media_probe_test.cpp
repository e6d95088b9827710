// Probing real clips with the real ffprobe, and fake ffprobe programs for
// what the real one never answers.

#include "media/media_probe.h"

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
using ::testing::HasSubstr;
using ::testing::StartsWith;

class MediaProbe : public ::testing::Test {
 protected:
  Result<std::vector<MediaSource>> probe(std::vector<std::string> paths,
                                               std::chrono::milliseconds limit = kProbeTimeLimit) {
    return probe_media_sources(tools_, paths, {}, limit);
  }
  // ffprobe answers from a script in an installed tool folder.
  void fake_ffprobe(const std::string& body) {
    tools_.script("ffprobe", body);
  }
  fs::path any_file(const std::string& name) {
    std::ofstream(temp_ / name) << "not looked at";
    return temp_ / name;
  }

  testing::TempFolder temp_;
  testing::FakeTools tools_;
};

TEST_F(MediaProbe, ReadsEveryAcceptedContainer) {
  for (const std::string extension : {"mp4", "mov", "mkv", "avi", "m4v", "mts", "wmv", "webm", "m2ts"}) {
    const fs::path clip = testing::make_test_clip(temp_.path(), "clip", {.seconds = 1.0, .extension = extension});
    auto sources = probe({clip.string()});
    ASSERT_TRUE(sources) << extension << ": " << sources.error();
    const MediaSource& source = sources->front();
    EXPECT_EQ(source.name, "clip." + extension);
    EXPECT_EQ(source.path, fs::canonical(clip).string());
    EXPECT_EQ(source.width, 160u) << extension;
    EXPECT_EQ(source.height, 120u) << extension;
    EXPECT_NEAR(static_cast<double>(source.duration_ms), 1000.0, 150.0) << extension;
    EXPECT_TRUE(source.has_audio) << extension;
    EXPECT_TRUE(source.audio_codec.has_value()) << extension;
    EXPECT_EQ(source.size_bytes, fs::file_size(clip)) << extension;
    EXPECT_EQ(source.id.size(), 16u);
  }
}

TEST_F(MediaProbe, GivesFrameRatesCodecsAndStableIds) {
  const fs::path ntsc = testing::make_test_clip(temp_.path(), "ntsc", {.seconds = 1.0, .frame_rate = "30000/1001"});
  const fs::path mute = testing::make_test_clip(
      temp_ / "sub", "mute", {.seconds = 2.0, .extension = "mkv", .sound = testing::ClipSound::none});
  auto sources = probe({ntsc.string(), mute.string(), ntsc.string()});
  ASSERT_TRUE(sources) << sources.error();
  ASSERT_EQ(sources->size(), 3u);
  EXPECT_EQ((*sources)[0].frame_rate, 29.97002997002997);
  EXPECT_EQ((*sources)[0].video_codec, "h264");
  EXPECT_EQ((*sources)[0].audio_codec, "aac");
  EXPECT_EQ((*sources)[1].frame_rate, 25.0);
  EXPECT_FALSE((*sources)[1].has_audio);
  EXPECT_EQ((*sources)[1].audio_codec, std::nullopt);
  EXPECT_EQ((*sources)[1].duration_ms, 2000u);
  EXPECT_EQ((*sources)[2], (*sources)[0]);  // listed twice, probed twice, the same record
  EXPECT_NE((*sources)[1].id, (*sources)[0].id);
}

TEST_F(MediaProbe, TakesTheExtensionAsPassedAndTheNameFromTheCanonicalPath) {
  const fs::path clip = testing::make_test_clip(temp_.path(), "Real Clip", {.extension = "mov"});
  fs::create_directories(temp_ / "links");
  fs::create_symlink(clip, temp_ / "links" / "link.MP4");
  const std::string relative = (temp_ / "links" / ".." / "links" / "link.MP4").string();
  auto sources = probe({relative});
  ASSERT_TRUE(sources) << sources.error();
  EXPECT_EQ(sources->front().name, "Real Clip.mov");
  EXPECT_EQ(sources->front().path, fs::canonical(clip).string());

  fs::create_symlink(temp_ / "links" / "link.MP4", temp_ / "links" / "clip.txt");
  EXPECT_EQ(probe({(temp_ / "links" / "clip.txt").string()}).error(), "Định dạng .txt chưa được hỗ trợ.");
}

TEST_F(MediaProbe, RefusesWhatIsNoVideoFile) {
  fs::create_directories(temp_ / "folder.mp4");
  const fs::path audio_only = testing::make_audio_only_file(temp_.path(), "song");
  std::ofstream(temp_ / "noise.mp4") << std::string(4096, '\x5a');
  const std::string missing = (temp_ / "missing.mp4").string();

  EXPECT_EQ(probe({}).error(), "Chưa chọn video nguồn.");
  EXPECT_EQ(probe({missing}).error(), "Không tìm thấy video nguồn: " + missing);
  EXPECT_EQ(probe({(temp_ / "folder.mp4").string()}).error(),
            "Không tìm thấy video nguồn: " + (temp_ / "folder.mp4").string());
  EXPECT_EQ(probe({any_file("clip").string()}).error(), "Video không có phần mở rộng hợp lệ.");
  EXPECT_EQ(probe({any_file("clip.mpg").string()}).error(), "Định dạng .mpg chưa được hỗ trợ.");
  EXPECT_EQ(probe({audio_only.string()}).error(), "Tệp không có luồng hình ảnh.");
  EXPECT_THAT(probe({(temp_ / "noise.mp4").string()}).error(), StartsWith("FFprobe không đọc được video: "));
}

TEST_F(MediaProbe, LimitsTheListBeforeLookingAtAnyFile) {
  fake_ffprobe(R"(echo '{"streams":[{"codec_type":"video"}],"format":{"duration":"1.0"}}')");
  const std::vector<std::string> hundred(100, any_file("clip.mp4").string());
  auto sources = probe(hundred);
  ASSERT_TRUE(sources) << sources.error();
  EXPECT_EQ(sources->size(), 100u);

  std::vector<std::string> too_many(101, (temp_ / "missing.mp4").string());
  EXPECT_EQ(probe(too_many).error(), "Mỗi lần chỉ được nhập tối đa 100 video.");
}

TEST_F(MediaProbe, StopsAtTheFirstFailingPath) {
  const fs::path clip = testing::make_test_clip(temp_.path(), "clip", {.sound = testing::ClipSound::none});
  const std::string missing = (temp_ / "gone.mp4").string();
  EXPECT_EQ(probe({clip.string(), missing, any_file("later.mpg").string()}).error(),
            "Không tìm thấy video nguồn: " + missing);
}

struct FakeReportCase {
  std::string script;
  std::string failure;
};

TEST_F(MediaProbe, ReportsWhatFfprobeSaysWhenItFailsOrAnswersBadly) {
  const std::string clip = any_file("clip.mp4").string();
  const std::vector<FakeReportCase> cases = {
      {"exit 1", "FFprobe không đọc được video: "},
      {"printf '  bad\\n\\377 input  \\n' >&2; exit 3", "FFprobe không đọc được video: bad\n\xef\xbf\xbd input"},
      {"echo 'not json'", "Phản hồi FFprobe không hợp lệ: expected ident at line 1 column 2"},
      {"echo '{\"streams\":[]}'", "Phản hồi FFprobe không hợp lệ: missing field `format` at line 1 column 14"},
      {"echo '{\"streams\":[{\"codec_type\":\"video\"}],\"format\":{\"duration\":\"0.0\"}}'",
       "Không xác định được thời lượng video."},
      {"kill -9 $$", "FFprobe không đọc được video: "},
  };
  for (const auto& [script, failure] : cases) {
    fake_ffprobe(script);
    EXPECT_EQ(probe({clip}).error(), failure) << script;
  }
}

TEST_F(MediaProbe, UsesTheReportedSizeOrTheFileSize) {
  const fs::path clip = any_file("clip.mp4");
  const std::string report_start = R"({"streams":[{"codec_type":"video"}],"format":{"duration":"1.5")";
  fake_ffprobe("echo '" + report_start + R"(,"size":"+123"}}')");
  EXPECT_EQ(probe({clip.string()})->front().size_bytes, 123u);
  fake_ffprobe("echo '" + report_start + R"(,"size":"12a"}}')");
  EXPECT_EQ(probe({clip.string()})->front().size_bytes, fs::file_size(clip));
  EXPECT_EQ(probe({clip.string()})->front().duration_ms, 1500u);
}

TEST_F(MediaProbe, AnFfprobeThatCannotStartOrHangsFailsTheCall) {
  const std::string clip = any_file("clip.mp4").string();
  // Hung far longer than any wait of a test: only the time limit ends it.
  fake_ffprobe("exec sleep 600");
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(probe({clip}, std::chrono::milliseconds(300)).error(),
            "Không thể chạy ffprobe: quá 1 giây mà chưa đọc xong video.");
  EXPECT_LT(std::chrono::steady_clock::now() - started, testing::kPatience);

  tools_.remove("ffprobe");
  EXPECT_THAT(probe({clip}).error(), StartsWith("Không thể chạy ffprobe: "));
}

TEST_F(MediaProbe, AStopRequestKillsTheRunningFfprobe) {
  const std::string clip = any_file("clip.mp4").string();
  fake_ffprobe("echo $$ > '" + (temp_ / "pid").string() + "'; exec sleep 30");
  std::stop_source stop;
  std::thread stopper([&] {
    // The shell makes the file before it writes the number into it.
    EXPECT_TRUE(testing::eventually([&] { return fs::exists(temp_ / "pid") && fs::file_size(temp_ / "pid") > 0; }));
    stop.request_stop();
  });
  auto sources = probe_media_sources(tools_, {clip}, stop.get_token());
  stopper.join();
  EXPECT_EQ(sources.error(), "Không thể chạy ffprobe: yêu cầu đã bị hủy.");
  int pid = 0;
  std::ifstream(temp_ / "pid") >> pid;
  EXPECT_TRUE(testing::process_is_gone(pid));
}

}  // namespace
}  // namespace clipmora
