// The render from request to finished file, in the engine's own process:
// the request checks, the files a render leaves (none but the result), the
// processor rerun after a failed hardware run, cancellation. FFmpeg is the
// real one where the case allows, a script where it must fail in a given way.

#include "render/render_pipeline.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cstring>
#include <fstream>
#include <future>
#include <limits>
#include <mutex>

#include "plans/plan_validation.h"
#include "render/cut_groups.h"
#include "render/sound_cues.h"
#include "render/render_numbers.h"
#include "render/support/recording_ffmpeg.h"
#include "render/support/render_fixtures.h"
#include "support/project_fixtures.h"
#include "support/fake_tools.h"
#include "testing/temp_folder.h"
#include "support/test_media.h"
#include "testing/waiting.h"

namespace clipmora {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::StartsWith;

// What a player reads of a video: every frame and sound frame decoded, with
// its time and checksum (FFmpeg's framemd5), and how FFmpeg describes each
// stream, without its bit rate (the codec and its profile, the pixel format
// with the colour range, matrix, primaries and transfer, the size with the
// sample and display aspect ratios, the frame rate and time base, the
// sound's rate, channels and sample format).
struct PlayedVideo {
  std::string frames;
  std::string streams;
};
PlayedVideo played(const fs::path& video) {
  const fs::path sums = video.parent_path() / (video.stem().string() + ".framemd5");
  const std::string log = testing::run_test_ffmpeg(
      {"-i", video.string(), "-map", "0:v", "-map", "0:a", "-f", "framemd5", sums.string()}, "info");
  const std::string input = log.substr(0, log.find("Stream mapping:"));
  std::string streams;
  for (std::size_t at = input.find("Stream #"); at != std::string::npos; at = input.find("Stream #", at + 1)) {
    std::string line = input.substr(at, input.find('\n', at) - at);
    if (const std::size_t rate = line.find(" kb/s"); rate != std::string::npos) {
      const std::size_t start = line.rfind(", ", rate);
      line.erase(start, rate + 5 - start);
    }
    streams += line + "\n";
  }
  return {testing::file_text(sums), streams};
}

class RenderPipeline : public ::testing::Test {
 protected:
  RenderPipeline() {
    fs::create_directories(temp_ / "out");
    request_ = testing::render_request({testing::cut("a", 0, 1000)});
    request_.width = 160;
    request_.height = 120;
    request_.output_path = (temp_ / "out" / "clip.mp4").string();
    request_.options.decoder = RenderDecoder::cpu;
  }

  // Source "a" as a real one-second clip with sound.
  void use_real_source() {
    const fs::path clip = testing::make_test_clip(temp_ / "sources", "a", {.seconds = 1.0});
    request_.plan.sources = {{"a", clip.string(), "a.mp4", 60'000, true, 160, 120}};
  }
  void fake_ffmpeg(const std::string& body) { ffmpeg_.script(body); }
  std::vector<std::string> runs() const { return ffmpeg_.runs(); }

  Result<RenderResult> render(std::stop_token stop = {}) {
    const RenderEnvironment environment{tools_,       sound_folder_, work_folder_,   stop, std::chrono::seconds(20),
                                        cuts_per_run_, pixels_per_run_};
    return render_video(request_, environment, sink_, cancel_);
  }
  void render_in_background() {
    background_ = std::async(std::launch::async, [this] { return render(); });
  }
  // The render's outcome; a render that does not end in time is cancelled and fails the test.
  Result<RenderResult> finish(std::chrono::milliseconds deadline = testing::kPatience) {
    EXPECT_TRUE(testing::await_in_time(background_, deadline, [this] { cancel_.set(); }));
    return background_.get();
  }
  ~RenderPipeline() override { cancel_.set(); }

  // Renders in the background, cancels the render once a tool has written
  // its process id to `pid_file`, and checks that the render ends with the
  // cancel's message, that tool gone and no file of the render left.
  void cancel_once_started(const std::string& pid_file) {
    render_in_background();
    int pid = 0;
    ASSERT_TRUE(testing::eventually([&] { return static_cast<bool>(std::ifstream(pid_file) >> pid); }));
    cancel_.set();
    EXPECT_EQ(finish().error(), "Đã hủy xuất video theo yêu cầu của bạn.");
    EXPECT_TRUE(testing::process_is_gone(pid));
    EXPECT_THAT(testing::folder_entries(temp_ / "out"), IsEmpty());
    EXPECT_THAT(testing::folder_entries(temp_ / "work"), IsEmpty());
  }

  std::vector<JsonValue> events() const {
    std::lock_guard lock(mutex_);
    return events_;
  }
  std::vector<std::string> stages() const {
    std::vector<std::string> names;
    for (const auto& event : events()) names.push_back(event["stage"].get<std::string>());
    return names;
  }

  // What one render of the request made: the video, its runs, its events.
  struct Made {
    fs::path video;
    RenderResult result;
    std::vector<std::string> runs;
    std::vector<JsonValue> events;
    PlayedVideo played;  // of the two renders of expect_groups_make_the_one_commands_video
  };
  // Renders the request to out/<name>.mp4 with at most `cuts_per_run` cuts
  // and `pixels_per_run` source pixels a run; none when it fails (a failure
  // of the test).
  std::optional<Made> render_to(const std::string& name, std::size_t cuts_per_run, std::uint64_t pixels_per_run) {
    cuts_per_run_ = cuts_per_run;
    pixels_per_run_ = pixels_per_run;
    const std::size_t runs_before = runs().size();
    const std::size_t events_before = events().size();
    const fs::path video = temp_ / "out" / (name + ".mp4");
    request_.output_path = video.string();
    render_in_background();
    auto result = finish();
    cuts_per_run_ = kCutsPerRun;
    pixels_per_run_ = kPixelsPerRun;
    if (!result) {
      ADD_FAILURE() << name << ": " << result.error();
      return std::nullopt;
    }
    const auto all_runs = runs();
    const auto all_events = events();
    return Made{video, *result, {all_runs.begin() + static_cast<std::ptrdiff_t>(runs_before), all_runs.end()},
                {all_events.begin() + static_cast<std::ptrdiff_t>(events_before), all_events.end()}};
  }

  // Renders the request in groups (at most `cuts_per_run` cuts and the
  // source pixels of a run) to out/<name>-grouped.mp4 and with the one
  // command (every cut in one run) to out/<name>-single.mp4, and checks that
  // a player reads the same video from both: the same frames and sound
  // frames at the same times, and the same streams (pixel format, colour
  // range, matrix, primaries and transfer, sample aspect ratio, ...). The two
  // renders; none when one fails.
  std::optional<std::pair<Made, Made>> expect_groups_make_the_one_commands_video(const std::string& name,
                                                                               std::size_t cuts_per_run) {
    SCOPED_TRACE(name);
    auto grouped = render_to(name + "-grouped", cuts_per_run, kPixelsPerRun);
    auto single =
        render_to(name + "-single", request_.plan.segments.size(), std::numeric_limits<std::uint64_t>::max());
    if (!grouped || !single) return std::nullopt;
    grouped->played = played(grouped->video);
    single->played = played(single->video);
    EXPECT_EQ(grouped->result.duration_ms, single->result.duration_ms);
    EXPECT_EQ(grouped->played.frames, single->played.frames);
    EXPECT_EQ(grouped->played.streams, single->played.streams);
    return std::pair{std::move(*grouped), std::move(*single)};
  }

  testing::TempFolder temp_;
  fs::path work_folder_ = temp_ / "work";
  testing::FakeTools tools_;
  testing::RecordingFfmpeg ffmpeg_{tools_, temp_ / "runs"};
  RenderRequest request_;
  std::optional<fs::path> sound_folder_;
  std::size_t cuts_per_run_ = kCutsPerRun;
  std::uint64_t pixels_per_run_ = kPixelsPerRun;
  mutable std::mutex mutex_;
  std::vector<JsonValue> events_;
  EventSink sink_{[this](JsonValue event) {
    std::lock_guard lock(mutex_);
    events_.push_back(std::move(event));
  }};
  CancelFlag cancel_;
  std::future<Result<RenderResult>> background_;
};

TEST_F(RenderPipeline, TheRequestIsCheckedBeforeAnythingRuns) {
  fake_ffmpeg("exit 1");
  const std::vector<std::pair<std::function<void(RenderRequest&)>, std::string>> cases = {
      {[](RenderRequest& r) { r.width = 0; }, "Kích thước đầu ra phải nằm trong khoảng 1–3840 điểm ảnh."},
      {[](RenderRequest& r) { r.height = 3841; }, "Kích thước đầu ra phải nằm trong khoảng 1–3840 điểm ảnh."},
      {[](RenderRequest& r) { r.width = 1081; }, "Kích thước đầu ra phải là số chẵn."},
      {[](RenderRequest& r) { r.fps = 0; }, "Tốc độ khung hình phải nằm trong khoảng 1–120."},
      {[](RenderRequest& r) { r.fps = 121; }, "Tốc độ khung hình phải nằm trong khoảng 1–120."},
      {[](RenderRequest& r) { r.output_path += ".MP4"; }, "Tệp đầu ra phải có phần mở rộng .mp4."},
      {[](RenderRequest& r) { r.plan.sources[0].path = "concat:/a.mp4|/b.mp4"; },
       "Không tìm thấy video nguồn: concat:/a.mp4|/b.mp4"},
      {[](RenderRequest& r) {
         r.options.burn_hooks = true;
         r.plan.hooks = {testing::hook_at(5000, "GIÁ TỐT")};
       },
       "Không có phụ đề hook nào nằm trong các đoạn được chọn."},
      {[](RenderRequest& r) { r.plan.sections = {testing::section_at(500, "bop")}; },
       "Không tìm thấy thư viện âm thanh đi kèm."},
      {[](RenderRequest& r) {
         r.options.burn_subtitles = true;
       },
       "Bạn đã bật phụ đề nhưng dự án chưa có kết quả phân tích lời thoại."},
  };
  use_real_source();
  const RenderRequest valid = request_;
  for (const auto& [change, message] : cases) {
    request_ = valid;
    change(request_);
    EXPECT_EQ(render().error(), message);
  }
  EXPECT_THAT(runs(), IsEmpty());  // none reached FFmpeg's run
  EXPECT_THAT(testing::folder_entries(temp_ / "out"), IsEmpty());
  EXPECT_THAT(testing::folder_entries(temp_ / "work"), IsEmpty());

  // 3840 by 2160 at 120 passes the size and rate checks.
  request_ = valid;
  request_.width = 3840;
  request_.height = 2160;
  request_.fps = 120;
  EXPECT_THAT(render().error(), StartsWith("FFmpeg dựng thất bại"));
}

TEST_F(RenderPipeline, APlanWithIssuesNamesTheirCountAndTheFirstThree) {
  request_.plan.schema_version = 2;
  request_.plan.segments = {testing::cut("x", 0, 1000), testing::cut("a", 900, 100), testing::cut("a", 0, 1000)};
  request_.plan.segments[2].reason = " ";
  request_.plan.keywords = {"{"};
  const auto issues = collect_edit_plan_issues(request_.plan);
  ASSERT_EQ(issues.size(), 5u);
  EXPECT_EQ(render().error(), "Kế hoạch dựng có 5 lỗi: " + issues[0].message + " " + issues[1].message + " " +
                                  issues[2].message);
}

TEST_F(RenderPipeline, ASuccessLeavesOnlyTheFinishedFile) {
  use_real_source();
  request_.options.normalize_audio = true;
  request_.options.decoder = RenderDecoder::automatic;
  auto result = render();
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(result->output_path, (fs::canonical(temp_ / "out") / "clip.mp4").string());
  EXPECT_EQ(result->duration_ms, 1000u);
  EXPECT_EQ(result->size_bytes, fs::file_size(temp_ / "out" / "clip.mp4"));
  EXPECT_EQ(result->decoder, "CPU");
  EXPECT_THAT(testing::folder_entries(temp_ / "out"), ElementsAre("clip.mp4"));
  EXPECT_THAT(testing::folder_entries(temp_ / "work"), IsEmpty());
  const auto seen = events();
  ASSERT_GE(seen.size(), 5u);
  EXPECT_EQ(seen[0], JsonValue::parse(
                         R"({"stage":"preparing","percent":0,"message":"Đang đo độ to giọng nói để chuẩn hóa âm lượng..."})"));
  EXPECT_EQ(seen[1]["message"], "Đang thử đọc video bằng card đồ họa...");
  EXPECT_EQ(seen[2]["message"], "Đang chuẩn bị FFmpeg, phụ đề và 0 âm thanh đi kèm; đọc video bằng CPU...");
  EXPECT_EQ(seen[seen.size() - 2],
            JsonValue::parse(R"({"stage":"verifying","percent":99,"message":"Đang kiểm tra video đầu ra..."})"));
  EXPECT_EQ(seen.back(), (JsonValue{{"stage", "completed"}, {"percent", 100}, {"output_path", result->output_path}}));
}

TEST_F(RenderPipeline, AFailedHardwareRunIsRepeatedOnceOnTheProcessor) {
  use_real_source();
  request_.options.decoder = RenderDecoder::d3d11va;
  // The probe passes; the run with the hardware decoder breaks; the one
  // without it is the real FFmpeg.
  fake_ffmpeg(R"(case "$*" in
    *"-frames:v 12"*) exit 0 ;;
    *"-hwaccel d3d11va -i file:"*) echo "Error synchronizing" >&2; exit 1 ;;
    *) exec ffmpeg "$@" ;;
  esac)");
  auto result = render();
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(result->decoder, "CPU (card đồ họa lỗi khi xuất: FFmpeg dựng thất bại: Error synchronizing)");
  EXPECT_EQ(runs().size(), 3u);
  EXPECT_THAT(runs()[2], Not(HasSubstr("-hwaccel")));
  EXPECT_THAT(testing::folder_entries(temp_ / "out"), ElementsAre("clip.mp4"));
  bool fallback_announced = false;
  for (const auto& event : events()) {
    fallback_announced |= event.value("message", "") == "Card đồ họa lỗi khi xuất, đang xuất lại bằng CPU...";
  }
  EXPECT_TRUE(fallback_announced);
}

TEST_F(RenderPipeline, FailedAndEmptyRunsLeaveNoFile) {
  use_real_source();
  request_.options.decoder = RenderDecoder::d3d11va;
  const std::string write_part = R"(for last; do :; done; printf '%s' "$PART" > "$last"; )";
  const std::vector<std::pair<std::string, std::string>> cases = {
      // a processor-only run is never repeated
      {"case \"$*\" in *\"-frames:v 12\"*) exit 1;; esac; PART=x; " + write_part + "echo 'Broken pipe' >&2; exit 1",
       "FFmpeg dựng thất bại: Broken pipe"},
      {"case \"$*\" in *\"-frames:v 12\"*) exit 1;; esac; PART=; " + write_part + "exit 0", "FFmpeg tạo ra tệp rỗng."},
      // the hardware run fails, and so does the rerun, with its own message
      {"case \"$*\" in *\"-frames:v 12\"*) exit 0;; *-hwaccel*) echo first >&2; exit 1;; esac; echo second >&2; exit 1",
       "FFmpeg dựng thất bại: second"},
  };
  for (const auto& [script, message] : cases) {
    fake_ffmpeg(script);
    EXPECT_EQ(render().error(), message) << script;
    EXPECT_THAT(testing::folder_entries(temp_ / "out"), IsEmpty()) << script;
    EXPECT_THAT(testing::folder_entries(temp_ / "work"), IsEmpty()) << script;
  }
}

TEST_F(RenderPipeline, AFileThatAppearedMeanwhileIsNeverReplaced) {
  use_real_source();
  const fs::path final_path = temp_ / "out" / "clip.mp4";
  fake_ffmpeg(R"(for last; do :; done; echo rendered > "$last"; echo "the user's own" > ')" + final_path.string() +
              "'");
  EXPECT_EQ(render().error(), "Tệp đầu ra đã tồn tại. Hãy chọn tên khác.");
  EXPECT_EQ(testing::file_text(final_path), "the user's own\n");
  EXPECT_THAT(testing::folder_entries(temp_ / "out"), ElementsAre("clip.mp4"));
}

// A graph of a thousand cuts is some 400,000 characters, more than the
// system takes as one argument (128 KiB): it reaches FFmpeg in a file, and so
// does the loudness passes' graph.
TEST_F(RenderPipeline, AThousandShortCutsRenderToThePlannedDuration) {
  // Every frame a key frame, so that no cut decodes frames before its start.
  const fs::path clip = temp_ / "sources" / "a.mp4";
  fs::create_directories(clip.parent_path());
  testing::run_test_ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=160x120:rate=25", "-f", "lavfi", "-i",
                            "sine=frequency=440:sample_rate=48000", "-t", "4", "-c:v", "libx264", "-preset",
                            "ultrafast", "-g", "1", "-pix_fmt", "yuv420p", "-c:a", "aac", clip.string()});
  request_.plan.sources = {{"a", clip.string(), "a.mp4", 4000, true, 160, 120}};
  request_.plan.segments.clear();
  for (std::uint64_t cut = 0; cut < 1000; ++cut) {
    const std::uint64_t start = cut * 40 % 3800;  // three whole frames at 25 per second
    request_.plan.segments.push_back(testing::cut("a", start, start + 120));
  }
  request_.fps = 25;
  request_.options.normalize_audio = true;
  render_in_background();
  // Some 130 FFmpeg runs, each given the patience of a whole small render.
  auto result = finish(testing::kPatience * 8);
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(result->duration_ms, 120'000u);
  // "Duration: 00:02:00.00, start: ..." as FFmpeg reads the file.
  const std::string read = testing::run_test_ffmpeg({"-i", (temp_ / "out" / "clip.mp4").string(), "-f", "null", "-"},
                                                    "info");
  const std::size_t at = read.find("Duration: ");
  ASSERT_NE(at, std::string::npos) << read;
  const double seconds = std::stod(read.substr(at + 10, 2)) * 3600 + std::stod(read.substr(at + 13, 2)) * 60 +
                         std::stod(read.substr(at + 16, 5));
  EXPECT_NEAR(seconds, 120.0, 0.05) << read.substr(at, 40);
  EXPECT_THAT(testing::folder_entries(temp_ / "work"), IsEmpty());
}

// A 12 s source at 30 frames a second with a tone, black but for a white
// band over its top third from frame `word_frame` on: where that frame lands
// in a render shows where a word spoken there is heard.
fs::path source_with_band_from(const fs::path& folder, std::uint64_t word_frame) {
  fs::create_directories(folder);
  const fs::path clip = folder / ("band-" + std::to_string(word_frame) + ".mp4");
  testing::run_test_ffmpeg({"-f", "lavfi", "-i",
                            "color=c=black:s=160x120:r=30:d=12,drawbox=x=0:y=0:w=160:h=40:color=white:t=fill:"
                            "enable='gte(n," + std::to_string(word_frame) + ")'",
                            "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000", "-t", "12", "-c:v", "libx264",
                            "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac", clip.string()});
  return clip;
}

// What a render holds, decoded: its frames (grey, one byte a pixel) and its
// sound (48 kHz mono, 16 bits a sample).
struct DecodedVideo {
  static constexpr std::size_t kFrameBytes = 160 * 120;

  explicit DecodedVideo(const fs::path& video) {
    const fs::path picture = video.parent_path() / (video.stem().string() + ".grey");
    const fs::path pcm = video.parent_path() / (video.stem().string() + ".pcm");
    testing::run_test_ffmpeg({"-i", video.string(), "-map", "0:v", "-f", "rawvideo", "-pix_fmt", "gray",
                              picture.string(), "-map", "0:a", "-ac", "1", "-ar", "48000", "-f", "s16le",
                              pcm.string()});
    frames = testing::file_text(picture);
    sound = testing::file_text(pcm);
  }

  std::size_t frame_count() const { return frames.size() / kFrameBytes; }
  std::size_t sample_count() const { return sound.size() / 2; }

  // The times (ms) where the sound rises above `level` (of full scale) after
  // at least 200 ms below it.
  std::vector<double> sound_onsets_ms(double level) const {
    std::vector<double> onsets;
    std::optional<std::size_t> last_loud;
    for (std::size_t i = 0; i < sample_count(); ++i) {
      std::int16_t sample = 0;
      std::memcpy(&sample, sound.data() + 2 * i, 2);
      if (std::abs(sample) <= level * 32768) continue;
      if (!last_loud || i - *last_loud >= 48 * 200) onsets.push_back(static_cast<double>(i) / 48.0);
      last_loud = i;
    }
    return onsets;
  }

  // The times (ms) of the frames that turn white (mean level above
  // mid-grey) after a darker one, or first.
  std::vector<double> flash_onsets_ms(double frame_ms) const {
    std::vector<double> onsets;
    bool lit_before = false;
    for (std::size_t i = 0; i < frame_count(); ++i) {
      const bool lit = mean_level(i, 0, 120) > 128;
      if (lit && !lit_before) onsets.push_back(static_cast<double>(i) * frame_ms);
      lit_before = lit;
    }
    return onsets;
  }

  // The grey levels of rows [top, bottom) of frame i.
  std::string_view rows(std::size_t i, std::size_t top, std::size_t bottom) const {
    return std::string_view(frames).substr(i * kFrameBytes + top * 160, (bottom - top) * 160);
  }

  // The pixels of rows [top, bottom) of frame i lighter than `level`.
  std::size_t pixels_above(std::size_t i, std::size_t top, std::size_t bottom, unsigned char level) const {
    const auto pixels = rows(i, top, bottom);
    return static_cast<std::size_t>(std::count_if(pixels.begin(), pixels.end(), [level](char pixel) {
      return static_cast<unsigned char>(pixel) > level;
    }));
  }

  // The pixels above mid-grey in rows [top, bottom) of frame i.
  std::size_t light_pixels(std::size_t i, std::size_t top, std::size_t bottom) const {
    return pixels_above(i, top, bottom, 128);
  }

  // The mean grey level of rows [top, bottom) of frame i.
  double mean_level(std::size_t i, std::size_t top, std::size_t bottom) const {
    const auto pixels = rows(i, top, bottom);
    double sum = 0;
    for (char pixel : pixels) sum += static_cast<unsigned char>(pixel);
    return sum / static_cast<double>(pixels.size());
  }

  // The first frame with more than `least` light pixels in rows [top, bottom).
  std::optional<std::size_t> first_frame_lit(std::size_t top, std::size_t bottom, std::size_t least) const {
    for (std::size_t i = 0; i < frame_count(); ++i) {
      if (light_pixels(i, top, bottom) > least) return i;
    }
    return std::nullopt;
  }

  std::string frames;
  std::string sound;  // mono 16-bit samples at 48 kHz
};

// Cuts that are not whole frames: each becomes a whole number of frames, and
// the reply's length, the picture's, the sound's and the captions' places
// all follow the same frames.
TEST_F(RenderPipeline, CutsThatAreNotWholeFramesKeepTheirCaptionsOnTheWordsAndTheRepliedLength) {
  // Cuts of one length following each other in the source, then a last cut
  // of a second with a word half a second into it.
  struct Case {
    std::uint32_t fps;
    std::uint64_t cuts;
    std::uint64_t cut_ms;
  };
  const std::vector<Case> cases = {
      {30, 10, 1010},  // 30.3 frames each
      {30, 40, 240},   // 7.2 frames each
      {30, 30, 10},    // less than a frame each
      {24, 10, 1030},  // 24.72 frames each, from a source of 30
  };
  for (const auto& [fps, cuts, cut_ms] : cases) {
    SCOPED_TRACE(std::to_string(cuts) + " cuts of " + std::to_string(cut_ms) + " ms at " + std::to_string(fps));
    const std::uint64_t last_start = cuts * cut_ms;
    const std::uint64_t word_ms = last_start + 500;  // a whole frame of the source
    const fs::path clip = source_with_band_from(temp_ / "sources", word_ms * 30 / 1000);
    request_.plan.sources = {{"a", clip.string(), "a.mp4", 12'000, true, 160, 120}};
    request_.plan.segments.clear();
    for (std::uint64_t cut = 0; cut < cuts; ++cut) {
      request_.plan.segments.push_back(testing::cut("a", cut * cut_ms, (cut + 1) * cut_ms));
    }
    request_.plan.segments.push_back(testing::cut("a", last_start, last_start + 1000));
    request_.fps = fps;
    request_.options.burn_subtitles = true;
    request_.analysis = ProjectAnalysis{
        1, {testing::analysed_video("a", {testing::spoken_sentence({{"Mua.", word_ms, word_ms + 400}})})}};
    const fs::path output =
        temp_ / "out" / (std::to_string(cuts) + "-" + std::to_string(cut_ms) + "-" + std::to_string(fps) + ".mp4");
    request_.output_path = output.string();

    render_in_background();
    auto result = finish();
    ASSERT_TRUE(result) << result.error();
    const DecodedVideo video(output);
    const double frame_ms = 1000.0 / fps;
    EXPECT_NEAR(static_cast<double>(video.frame_count()) * frame_ms, static_cast<double>(result->duration_ms),
                frame_ms);
    EXPECT_NEAR(static_cast<double>(video.sample_count()) / 48.0, static_cast<double>(result->duration_ms), frame_ms);

    // The caption, below the band, appears with the frame that shows the word.
    const auto word_frame = video.first_frame_lit(0, 40, 160 * 40 / 2);
    const auto caption_frame = video.first_frame_lit(44, 120, 30);
    ASSERT_TRUE(word_frame && caption_frame);
    EXPECT_NEAR(static_cast<double>(*caption_frame), static_cast<double>(*word_frame), 1.0);
  }
}

// A white picture at `rate` frames a second for `picture_ms` and a tone for
// 4.5 s: a picture track that may end before the sound, as the probed
// duration (the longer) says.
fs::path white_source(const fs::path& folder, const std::string& rate, std::uint64_t picture_ms) {
  fs::create_directories(folder);
  const fs::path clip = folder / ("white-" + rate + "-" + std::to_string(picture_ms) + ".mp4");
  testing::run_test_ffmpeg({"-f", "lavfi", "-i", "color=c=white:s=160x120:r=" + rate + ":d=" + seconds_text(picture_ms),
                            "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:d=4.5", "-c:v", "libx264",
                            "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac", clip.string()});
  return clip;
}

// The end card takes the last frames of the video from the frame where the
// cuts end, and the last caption ends there, also when the last cut's source
// frames are longer than an output frame or its source's picture ends before
// the cut does. The card shades the white picture, fading in over 250 ms;
// the caption's black outline sits below the card's title.
TEST_F(RenderPipeline, TheEndCardTakesTheFramesAfterTheCutsWhateverTheLastCutsPicture) {
  struct Case {
    std::string source_rate;
    std::uint64_t picture_ms;
    std::uint32_t fps;
    std::uint64_t last_cut_end_ms;  // the last cut starts at 2 s of the source
    std::size_t cut_frames;         // both cuts, each its nearest whole frames
  };
  const std::vector<Case> cases = {
      {"5", 4500, 30, 3100, 30 + 33},   // ends inside a source frame of 200 ms
      {"24", 4500, 60, 3020, 60 + 61},  // 61.2 frames, ending inside a source frame of 41.7 ms
      {"30", 3500, 30, 4500, 30 + 75},  // runs 1 s past the end of the picture
  };
  constexpr std::uint64_t kCardMs = 2345;
  constexpr std::size_t kCaptionTop = 70;
  for (const auto& [rate, picture_ms, fps, last_end, cut_frames] : cases) {
    SCOPED_TRACE("a source of " + rate + " frames a second at " + std::to_string(fps));
    const fs::path clip = white_source(temp_ / "sources", rate, picture_ms);
    request_.plan.sources = {{"a", clip.string(), "a.mp4", 4500, true, 160, 120}};
    request_.plan.segments = {testing::cut("a", 0, 1000), testing::cut("a", 2000, last_end)};
    request_.fps = fps;
    request_.options.burn_subtitles = true;
    request_.analysis = ProjectAnalysis{
        1, {testing::analysed_video("a", {testing::spoken_sentence({{"Mua.", last_end - 700, last_end - 300}})})}};
    request_.options.end_card = true;
    request_.end_card = EndCard{"Minh An", "", "", "", kCardMs};
    const fs::path output = temp_ / "out" / (rate + "-at-" + std::to_string(fps) + ".mp4");
    request_.output_path = output.string();

    render_in_background();
    auto result = finish();
    ASSERT_TRUE(result) << result.error();
    const double frame_ms = 1000.0 / fps;
    EXPECT_NEAR(static_cast<double>(result->duration_ms), static_cast<double>(cut_frames) * frame_ms + kCardMs, 1.0);
    const DecodedVideo video(output);
    EXPECT_NEAR(static_cast<double>(video.frame_count()) * frame_ms, static_cast<double>(result->duration_ms),
                frame_ms);
    EXPECT_NEAR(static_cast<double>(video.sample_count()) / 48.0, static_cast<double>(result->duration_ms), frame_ms);
    ASSERT_GT(video.frame_count(), cut_frames + 1);

    // The last frame of the cuts: white, with the caption.
    const std::size_t before_card = cut_frames - 1;
    const double white = video.mean_level(before_card, 0, 20);
    EXPECT_GT(white, 240.0);
    EXPECT_LT(video.pixels_above(before_card, kCaptionTop, 120, 64), (120 - kCaptionTop) * 160 - 20)
        << "no caption on the last frame of the cuts";
    // From the card's second frame to the last: shaded, without the caption;
    // the last one fully shaded. (Its first frame is where its fade starts
    // from nothing, and where the captions' centisecond times may still
    // show the caption at 60 frames a second.)
    std::optional<std::size_t> without_card;
    std::optional<std::size_t> with_caption;
    for (std::size_t i = cut_frames + 1; i < video.frame_count(); ++i) {
      if (!without_card && video.mean_level(i, 0, 20) >= white - 3) without_card = i;
      if (!with_caption && video.pixels_above(i, kCaptionTop, 120, 64) < (120 - kCaptionTop) * 160) with_caption = i;
    }
    EXPECT_FALSE(without_card) << "frame " << *without_card << " of " << video.frame_count() << " shows no end card";
    EXPECT_FALSE(with_caption) << "frame " << *with_caption << " still shows the caption";
    EXPECT_LT(video.mean_level(video.frame_count() - 1, 0, 20), 128.0);
  }
}

// Where a source lacks sound at a cut's start the video has silence there:
// every cut's sound stays on the file's clock, whether the source's sound
// starts after its picture (files trimmed by stream copy, some phones and
// screen recorders) or with it.
TEST_F(RenderPipeline, EveryCutsSoundKeepsTheFilesClockWhereverTheSourcesSoundStarts) {
  struct Case {
    double sound_start;  // seconds after the picture
    std::vector<double> beeps_ms;
  };
  // A beep at every whole second of the file, cut at 0-2500, 5000-6500 and
  // 6000-9000 ms: its seconds 1 and 2 land at 1000 and 2000 ms of the video,
  // 5 and 6 at 2500 and 3500, 6 to 8 at 4000 to 6000, and second 0 at 0 when
  // the file has sound there.
  const std::vector<Case> cases = {
      {0.5, {1000, 2000, 2500, 3500, 4000, 5000, 6000}},
      {0.2, {1000, 2000, 2500, 3500, 4000, 5000, 6000}},
      {0.0, {0, 1000, 2000, 2500, 3500, 4000, 5000, 6000}},
  };
  constexpr double kFrameMs = 1000.0 / 30;
  for (const auto& [sound_start, beeps_ms] : cases) {
    const std::string name = "beeps-from-" + std::to_string(sound_start);
    SCOPED_TRACE(name);
    const fs::path clip = testing::make_test_clip(
        temp_ / "sources", name,
        {.seconds = 10.0, .sound = testing::ClipSound::beeps, .frame_rate = "30", .sound_start = sound_start});
    request_.plan.sources = {{"a", clip.string(), "a.mp4", 10'000, true, 160, 120}};
    request_.plan.segments = {testing::cut("a", 0, 2500), testing::cut("a", 5000, 6500), testing::cut("a", 6000, 9000)};
    request_.fps = 30;
    const fs::path output = temp_ / "out" / (name + ".mp4");
    request_.output_path = output.string();

    render_in_background();
    auto result = finish();
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(result->duration_ms, 7000u);
    const auto heard = DecodedVideo(output).sound_onsets_ms(0.1);
    ASSERT_EQ(heard.size(), beeps_ms.size()) << ::testing::PrintToString(heard);
    for (std::size_t i = 0; i < heard.size(); ++i) {
      EXPECT_NEAR(heard[i], beeps_ms[i], kFrameMs) << "beep " << i << " of " << ::testing::PrintToString(heard);
    }
  }
}

// How a clip of flashes and beeps is made: its picture may start after its
// sound (phones and recorders often start it a frame or two late), lack
// frames here and there (variable frame rate), or be MPEG-TS with a key
// frame every so many frames, where FFmpeg seeks by time stamps alone.
struct FlashClip {
  std::string name;
  int picture_delay_frames = 0;
  bool variable_frame_rate = false;
  std::optional<int> ts_key_frame_interval;
  double sound_delay = 0;  // seconds by which the sound starts after the picture
  // How long each stream lasts from its start, and the file at most.
  double picture_seconds = 12;
  double sound_seconds = 12;
  double seconds = 12;
  std::string size = "160x120";
};

// A 12 s clip at 30 frames a second, black but for a white frame at every
// whole second of the file's time, and silent but for a beep of 40 ms at
// every whole second (where the file has picture and sound). The variable
// frame rate drops frames 24 and 25 of every second, so that the frame
// before them is shown from 0.767 s to 0.867 s, and every seventh frame but
// the flashes.
fs::path flash_clip(const fs::path& folder, const FlashClip& clip) {
  fs::create_directories(folder);
  const fs::path file = folder / (clip.name + (clip.ts_key_frame_interval ? ".ts" : ".mp4"));
  const std::string delay = std::to_string(clip.picture_delay_frames);
  std::string picture = "color=c=black:s=" + clip.size + ":r=30:d=" + fixed_decimals_text(clip.picture_seconds, 3) +
                        ",drawbox=x=0:y=0:w=iw:h=ih:color=white:t=fill:enable='eq(mod(n+" + delay + ",30),0)'";
  if (clip.variable_frame_rate) {
    picture += ",select='not(between(mod(n,30),24,25)+eq(mod(n,7),3)*gt(mod(n,30),0))'";
  }
  std::vector<std::string> arguments;
  if (clip.picture_delay_frames > 0) {
    arguments = {"-itsoffset", fixed_decimals_text(clip.picture_delay_frames / 30.0, 6)};
  }
  arguments.insert(arguments.end(), {"-f", "lavfi", "-i", picture});
  if (clip.sound_delay > 0) arguments.insert(arguments.end(), {"-itsoffset", fixed_decimals_text(clip.sound_delay, 6)});
  arguments.insert(arguments.end(),
                   {"-f", "lavfi", "-i",
                    "aevalsrc='if(lt(mod(t,1),0.04),0.5*sin(2*PI*1000*t),0)':s=48000:d=" +
                        fixed_decimals_text(clip.sound_seconds, 3),
                    "-t", fixed_decimals_text(clip.seconds, 3), "-c:v", "libx264", "-preset", "veryfast", "-pix_fmt",
                    "yuv420p", "-c:a", "aac"});
  if (clip.ts_key_frame_interval) {
    const std::string interval = std::to_string(*clip.ts_key_frame_interval);
    arguments.insert(arguments.end(),
                     {"-g", interval, "-keyint_min", interval, "-sc_threshold", "0", "-f", "mpegts"});
  } else {
    // Else MP4 would get copies of frames where frames are missing.
    arguments.insert(arguments.end(), {"-fps_mode", "vfr"});
  }
  arguments.push_back(file.string());
  testing::run_test_ffmpeg(arguments);
  return file;
}

// Every cut's picture and sound stay on the file's clock together, within an
// output frame: where the picture starts after the sound (the sound from the
// file's start is heard, the first frame held until the picture starts),
// where a cut starts inside a long frame of a variable frame rate, and where
// it starts between the key frames of MPEG-TS, with short and long GOPs.
TEST_F(RenderPipeline, EveryCutsPictureKeepsTheFilesClockWithItsSound) {
  struct Case {
    FlashClip clip;
    std::vector<EditSegment> cuts;
    std::vector<double> flashes_ms;  // where the whole seconds land in the video
    std::vector<double> beeps_ms;
    // The file's clock starts this much before the whole seconds: in
    // MPEG-TS, which has no edit list to hide them, with the 1024 samples
    // that the AAC encoder puts before the sound.
    double clock_lead_ms = 0;
  };
  const std::vector<Case> cases = {
      // Seconds 1, 5 and 6 at 1000, 2200 and 3200 ms; the sound also at 0.
      {{"picture-2-frames-late", 2},
       {testing::cut("a", 0, 2000), testing::cut("a", 4800, 6300)},
       {1000, 2200, 3200},
       {0, 1000, 2200, 3200}},
      // Second 1 at 1000 and, from a cut that also starts before the
      // picture, at 2800; seconds 5 and 6 at 3500 and 4500.
      {{"picture-half-a-second-late", 15},
       {testing::cut("a", 0, 2000), testing::cut("a", 200, 1500), testing::cut("a", 4800, 6300)},
       {1000, 2800, 3500, 4500},
       {0, 1000, 2800, 3500, 4500}},
      // Seconds 8 and 9 at 200 and 1200.
      {{"variable-frame-rate", 0, true}, {testing::cut("a", 7800, 9300)}, {200, 1200}, {200, 1200}},
      // Seconds 4 and 5 at 200 and 1200.
      {{"ts-gop-half-a-second", 0, false, 15}, {testing::cut("a", 3800, 5300)}, {200, 1200}, {200, 1200}, 1024 / 48.0},
      // Seconds 8, 9, 4 and 5 at 200, 1200, 1700 and 2700.
      {{"ts-gop-five-seconds", 0, false, 150},
       {testing::cut("a", 7800, 9300), testing::cut("a", 3800, 5300)},
       {200, 1200, 1700, 2700},
       {200, 1200, 1700, 2700},
       1024 / 48.0},
  };
  constexpr double kFrameMs = 1000.0 / 30;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.clip.name);
    const fs::path clip = flash_clip(temp_ / "sources", c.clip);
    request_.plan.sources = {{"a", clip.string(), "a.mp4", 12'000, true, 160, 120}};
    request_.plan.segments = c.cuts;
    request_.fps = 30;
    const fs::path output = temp_ / "out" / (c.clip.name + ".mp4");
    request_.output_path = output.string();

    render_in_background();
    auto result = finish();
    ASSERT_TRUE(result) << result.error();
    // In groups (of one cut), the case's cuts twice over make the video that
    // the one command makes of them, frame for frame and sample for sample.
    request_.plan.segments.insert(request_.plan.segments.end(), c.cuts.begin(), c.cuts.end());
    expect_groups_make_the_one_commands_video(c.clip.name + "-twice", 1);

    const DecodedVideo video(output);
    const auto seen = video.flash_onsets_ms(kFrameMs);
    const auto heard = video.sound_onsets_ms(0.1);
    EXPECT_EQ(seen.size(), c.flashes_ms.size()) << "flashes at " << ::testing::PrintToString(seen);
    EXPECT_EQ(heard.size(), c.beeps_ms.size()) << "beeps at " << ::testing::PrintToString(heard);
    if (seen.size() != c.flashes_ms.size() || heard.size() != c.beeps_ms.size()) continue;
    for (std::size_t i = 0; i < seen.size(); ++i) {
      EXPECT_NEAR(seen[i], c.flashes_ms[i] + c.clock_lead_ms, kFrameMs)
          << "flash " << i << " of " << ::testing::PrintToString(seen);
    }
    for (std::size_t i = 0; i < heard.size(); ++i) {
      EXPECT_NEAR(heard[i], c.beeps_ms[i] + c.clock_lead_ms, kFrameMs)
          << "beep " << i << " of " << ::testing::PrintToString(heard);
    }
  }
}

// Rendered in groups of three cuts, every cut has the frames and the sound
// that the one command gives it, on the file's clock, whatever the source
// (its picture or its sound starting late, a variable frame rate, MPEG-TS
// with short and long GOPs and with streams that start apart) and wherever
// the cut lies: at 0 ms, before the picture's first frame, inside, across
// and wholly past the end of the picture (where the one command holds the
// frame before, or shows black where there is none), past the end of the
// sound, shorter than a frame. A cut without picture comes first in the plan,
// first, inside and last in a group, and as a group of its own.
TEST_F(RenderPipeline, EveryCutOfARenderInGroupsIsTheOneCommandsCutWhateverItsSourceAndPlace) {
  // The pictures end by 3.5 s, the sounds by 4.5 s.
  const auto clip = [](std::string name, int picture_delay_frames, std::optional<int> ts_key_frame_interval,
                       double sound_delay = 0, bool variable_frame_rate = false) {
    return FlashClip{std::move(name), picture_delay_frames, variable_frame_rate, ts_key_frame_interval, sound_delay,
                     3, 4, 5, "64x48"};
  };
  const std::vector<FlashClip> sources = {
      clip("picture-2-frames-late", 2, std::nullopt),
      clip("picture-half-a-second-late", 15, std::nullopt),
      clip("sound-half-a-second-late", 0, std::nullopt, 0.5),
      clip("variable-frame-rate", 0, std::nullopt, 0, true),
      clip("ts-gop-half-a-second", 0, 15),
      clip("ts-gop-five-seconds", 0, 150),
      clip("ts-picture-half-a-second-late", 15, 15),
      clip("ts-sound-half-a-second-late", 0, 15, 0.5),
  };
  const EditSegment past_picture = testing::cut("a", 3600, 3900);
  const std::vector<EditSegment> cuts = {
      past_picture,                   // first of all: black
      testing::cut("a", 0, 1200),     // at 0, across a flash
      testing::cut("a", 10, 300),     // before a late picture's first frame
      testing::cut("a", 1000, 1010),  // shorter than a frame
      testing::cut("a", 1500, 2100),  // inside, across a flash
      past_picture,                   // last of a group
      testing::cut("a", 2900, 3300),  // across the end of the picture
      testing::cut("a", 3900, 4700),  // across or past the end of the sound
      testing::cut("a", 0, 400),      // at 0, last of a group
      past_picture,                   // a group of its own
  };
  request_.width = 64;
  request_.height = 48;
  request_.fps = 30;
  request_.plan.segments = cuts;
  std::uint64_t planned_frames = 0;
  for (const PlacedCut& placed : place_cuts(request_)) planned_frames += placed.frames;
  fake_ffmpeg("exec ffmpeg \"$@\"");
  for (const FlashClip& source : sources) {
    SCOPED_TRACE(source.name);
    const fs::path file = flash_clip(temp_ / "sources", source);
    request_.plan.sources = {{"a", file.string(), "a.mp4", 5000, true, 64, 48}};
    const auto made = expect_groups_make_the_one_commands_video(source.name, 3);
    ASSERT_TRUE(made);
    // Every planned frame is in the video (framemd5 lines of stream 0).
    const std::string& sums = made->second.played.frames;
    std::size_t video_frames = 0;
    for (std::size_t at = sums.find("\n0,"); at != std::string::npos; at = sums.find("\n0,", at + 1)) ++video_frames;
    EXPECT_EQ(video_frames, planned_frames);
    // The first cut has no picture and none comes before it: black.
    const fs::path first = temp_ / "out" / (source.name + ".grey");
    testing::run_test_ffmpeg({"-i", (temp_ / "out" / (source.name + "-single.mp4")).string(), "-frames:v", "1",
                              "-f", "rawvideo", "-pix_fmt", "gray", first.string()});
    const std::string pixels = testing::file_text(first);
    ASSERT_EQ(pixels.size(), 64u * 48u);
    EXPECT_LE(static_cast<unsigned char>(*std::max_element(pixels.begin(), pixels.end())), 20);
  }
  EXPECT_THAT(testing::folder_entries(temp_ / "work"), IsEmpty());
}

// A render in groups describes its colours as the one command does: the
// encoder takes the description of the first frame it encodes, which in a
// group's file is a cut's, as in the one command, so that a player shows the
// same colours. From sources tagged BT.709 with limited and with full range,
// a phone's 10-bit HLG, and an untagged SD source with pixels that are not
// square, with the camera moves (which scale every frame by its colour
// range) in groups of two cuts.
TEST_F(RenderPipeline, ARenderInGroupsDescribesItsColoursAsTheOneCommand) {
  struct Case {
    std::string name;
    std::uint32_t width;
    std::uint32_t height;
    std::vector<std::string> encoding;
    std::string description;  // of the picture in both videos, where the source has one
  };
  const std::vector<Case> cases = {
      {"bt709-limited",
       160,
       120,
       {"-pix_fmt", "yuv420p", "-color_primaries", "bt709", "-color_trc", "bt709", "-colorspace", "bt709",
        "-color_range", "tv"},
       "yuv420p(tv, bt709, progressive)"},
      {"bt709-full",
       160,
       120,
       {"-pix_fmt", "yuv420p", "-color_primaries", "bt709", "-color_trc", "bt709", "-colorspace", "bt709",
        "-color_range", "pc"},
       ""},
      {"hlg-10-bit",
       160,
       120,
       {"-pix_fmt", "yuv420p10le", "-color_primaries", "bt2020", "-color_trc", "arib-std-b67", "-colorspace",
        "bt2020nc", "-color_range", "tv"},
       "yuv420p(tv, bt2020nc/bt2020/arib-std-b67, progressive)"},
      {"untagged-sd", 720, 576, {"-pix_fmt", "yuv420p", "-vf", "setsar=16/15"}, ""},
  };
  request_.plan.segments = {testing::cut("a", 0, 300), testing::cut("a", 300, 700), testing::cut("a", 700, 1000),
                            testing::cut("a", 1000, 1500), testing::cut("a", 1500, 1900)};
  request_.fps = 30;
  request_.options.dynamic_camera = true;
  fake_ffmpeg("exec ffmpeg \"$@\"");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path source = temp_ / "sources" / (c.name + ".mp4");
    fs::create_directories(source.parent_path());
    const std::string size = std::to_string(c.width) + "x" + std::to_string(c.height);
    std::vector<std::string> arguments = {"-f", "lavfi", "-i", "testsrc2=size=" + size + ":rate=30", "-f", "lavfi",
                                          "-i", "sine=frequency=440:sample_rate=48000", "-t", "2", "-c:v", "libx264",
                                          "-preset", "ultrafast", "-c:a", "aac"};
    arguments.insert(arguments.end(), c.encoding.begin(), c.encoding.end());
    arguments.push_back(source.string());
    testing::run_test_ffmpeg(arguments);
    request_.plan.sources = {{"a", source.string(), "a.mp4", 2000, true, c.width, c.height}};
    const auto made = expect_groups_make_the_one_commands_video(c.name, 2);
    ASSERT_TRUE(made);
    if (!c.description.empty()) EXPECT_THAT(made->first.played.streams, HasSubstr(c.description));
  }
}

// The groups' files are named to FFmpeg by their whole path, whatever
// characters the data folder's path holds: the loudness passes and the main
// command read them, and the video is that of the one command.
TEST_F(RenderPipeline, ARenderInGroupsReadsItsFilesWhateverTheDataFoldersPath) {
  use_real_source();
  request_.plan.segments = {testing::cut("a", 0, 300), testing::cut("a", 300, 500), testing::cut("a", 500, 1000)};
  request_.options.normalize_audio = true;
  fake_ffmpeg("exec ffmpeg \"$@\"");
  work_folder_ = temp_ / "videos #2 ?x=1 %41 'quoted' \"double\" Tiếng Việt" / "render-temp";
  expect_groups_make_the_one_commands_video("clip", 2);
  EXPECT_THAT(testing::folder_entries(work_folder_), IsEmpty());
}

// A cut that runs past the end of its source's sound (a picture of 10 s, a
// sound of 7 s) is silent for the rest of its frames, also as the last cut,
// which no later cut pads: the video's sound lasts as long as its picture,
// and the end card's silence starts where the card does.
TEST_F(RenderPipeline, ACutPastTheEndOfItsSourcesSoundLastsItsFramesInSound) {
  struct Case {
    std::uint64_t last_cut_start_ms;  // to 10 s, after a cut of 1-3 s
    std::uint64_t card_ms;
    std::uint64_t duration_ms;
  };
  const std::vector<Case> cases = {
      {5000, 0, 7000},
      {5000, 2000, 9000},
      {8000, 0, 4000},  // wholly past the sound
  };
  constexpr double kFrameMs = 1000.0 / 30;
  const fs::path clip = testing::make_test_clip(temp_ / "sources", "short-sound",
                                                {.seconds = 10.0, .frame_rate = "30", .sound_seconds = 7.0});
  request_.plan.sources = {{"a", clip.string(), "a.mp4", 10'000, true, 160, 120}};
  request_.fps = 30;
  for (const auto& [last_start, card_ms, duration_ms] : cases) {
    SCOPED_TRACE("a last cut from " + std::to_string(last_start) + " ms, a card of " + std::to_string(card_ms));
    request_.plan.segments = {testing::cut("a", 1000, 3000), testing::cut("a", last_start, 10'000)};
    request_.options.end_card = card_ms != 0;
    request_.end_card = EndCard{"Minh An", "", "", "", card_ms};
    const fs::path output =
        temp_ / "out" / ("from-" + std::to_string(last_start) + "-card-" + std::to_string(card_ms) + ".mp4");
    request_.output_path = output.string();

    render_in_background();
    auto result = finish();
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(result->duration_ms, duration_ms);
    const DecodedVideo video(output);
    EXPECT_NEAR(static_cast<double>(video.sample_count()) / 48.0, static_cast<double>(duration_ms), kFrameMs);
    EXPECT_NEAR(static_cast<double>(video.frame_count()) * kFrameMs, static_cast<double>(duration_ms), kFrameMs);
  }
}

TEST_F(RenderPipeline, ACancelDuringTheLoudnessPassesEndsTheRenderAfterThem) {
  use_real_source();
  request_.options.normalize_audio = true;
  // Each pass waits (two minutes at most) until the render is cancelled.
  const fs::path cancelled = temp_ / "cancelled";
  fake_ffmpeg("for i in $(seq 12000); do [ -e '" + cancelled.string() + "' ] && break; sleep 0.01; done;"
              "echo 'Summary:' >&2; echo '  I: -23.0 LUFS' >&2; exit 0");
  render_in_background();
  ASSERT_TRUE(testing::eventually([&] { return runs().size() == 1; }));
  cancel_.set();
  std::ofstream{cancelled};
  EXPECT_EQ(finish().error(), "Đã hủy xuất video theo yêu cầu của bạn.");
  ASSERT_EQ(runs().size(), 2u);  // both passes ran, nothing else
  EXPECT_THAT(ffmpeg_.graphs()[1], HasSubstr("volume=9.00dB"));
  EXPECT_THAT(testing::folder_entries(temp_ / "out"), IsEmpty());
}

// Before the loudness passes ffprobe reads where to seek in each source,
// which for a transport stream on a slow disk or share can take minutes. A
// cancel then ends the render at once: the running ffprobe is killed, no
// other source is asked about, no FFmpeg runs and no file stays.
TEST_F(RenderPipeline, ACancelWhileFfprobeReadsTheSourcesEndsTheRenderAtOnce) {
  use_real_source();
  request_.plan.sources.push_back({"b", request_.plan.sources[0].path, "b.mts", 60'000, true, 160, 120});
  request_.plan.segments = {testing::cut("a", 0, 500), testing::cut("b", 500, 1000)};
  request_.options.normalize_audio = true;
  const std::string pid_file = (temp_ / "ffprobe-pid").string();
  tools_.script("ffprobe", "echo $$ > '" + pid_file + "'; exec sleep 600");
  cancel_once_started(pid_file);
  EXPECT_THAT(tools_.started_programs(), ElementsAre("ffprobe"));  // and no FFmpeg
}

TEST_F(RenderPipeline, ACancelDuringFfmpegLeavesNeitherPartNorCaptionFile) {
  use_real_source();
  request_.options.burn_hooks = true;
  request_.plan.hooks = {testing::hook_at(100, "MUA NGAY")};
  request_.options.hook_sounds = false;
  fake_ffmpeg(R"(for last; do :; done; echo partial > "$last"; echo $$ > ')" + (temp_ / "pid").string() +
              "'; echo out_time_us=100000; exec sleep 600");
  render_in_background();
  ASSERT_TRUE(testing::eventually([&] {
    const auto seen = stages();
    return !seen.empty() && seen.back() == "rendering";
  }));
  const auto during = testing::folder_entries(temp_ / "out");
  ASSERT_EQ(during.size(), 1u);
  EXPECT_THAT(during[0], ::testing::MatchesRegex(R"(\.clip\.[-0-9a-f]{36}\.part\.mp4)"));
  // The render's own folder beside its lock: the caption file, the graph
  // FFmpeg reads, the record of the part file.
  const auto work = testing::folder_entries(temp_ / "work");
  ASSERT_EQ(work.size(), 2u);
  EXPECT_EQ(work[1], work[0] + ".lock");
  const auto files = testing::folder_entries(temp_ / "work" / work[0]);
  ASSERT_EQ(files.size(), 3u);
  EXPECT_THAT(files[0], ::testing::MatchesRegex(R"(\.subtitles-[-0-9a-f]{36}\.ass)"));
  EXPECT_EQ(files[1], "part-file");
  EXPECT_EQ(testing::file_text(temp_ / "work" / work[0] / "part-file"), (temp_ / "out" / during[0]).string());
  EXPECT_EQ(files[2], "render-graph.txt");

  cancel_.set();
  EXPECT_EQ(finish().error(), "Đã hủy xuất video theo yêu cầu của bạn.");
  EXPECT_THAT(testing::folder_entries(temp_ / "out"), IsEmpty());
  EXPECT_THAT(testing::folder_entries(temp_ / "work"), IsEmpty());
  int pid = 0;
  std::ifstream(temp_ / "pid") >> pid;
  EXPECT_TRUE(testing::process_is_gone(pid));
}

// The cut inputs of each FFmpeg run: the inputs read from the sources in
// `sources`.
std::vector<std::size_t> cut_inputs_per_run(const std::vector<std::string>& runs, const fs::path& sources) {
  const std::string input = "-i file:" + fs::weakly_canonical(sources).string();
  std::vector<std::size_t> counts;
  for (const std::string& run : runs) {
    std::size_t count = 0;
    for (std::size_t at = run.find(input); at != std::string::npos; at = run.find(input, at + 1)) ++count;
    counts.push_back(count);
  }
  return counts;
}

// A plan of more cuts than one FFmpeg run reads is rendered in groups by runs
// of their own, whose files the loudness passes and the main command read:
// the video is the one the single command makes of the same request, frame
// for frame and sample for sample, with everything on (loudness passes,
// voice clean-up, camera moves, captions, a hook with its sound and ducking,
// a section sound, the end card), from a source with sound and one without,
// cuts that are not whole frames, one shorter than a frame.
TEST_F(RenderPipeline, ARenderInGroupsIsTheRenderOfOneCommandFrameForFrameAndSampleForSample) {
  const fs::path beeps = testing::make_test_clip(
      temp_ / "sources", "beeps", {.seconds = 8.0, .sound = testing::ClipSound::beeps, .frame_rate = "30"});
  const fs::path silent = testing::make_test_clip(
      temp_ / "sources", "silent", {.seconds = 4.0, .sound = testing::ClipSound::none, .frame_rate = "24"});
  request_.plan.sources = {{"a", beeps.string(), "a.mp4", 8000, true, 160, 120},
                           {"b", silent.string(), "b.mp4", 4000, false, 160, 120}};
  request_.plan.segments = {testing::cut("a", 0, 1000),    testing::cut("b", 500, 1237),
                            testing::cut("a", 1500, 1510), testing::cut("a", 2000, 2740),
                            testing::cut("b", 1000, 2000), testing::cut("a", 3000, 4333),
                            testing::cut("a", 5000, 6000)};
  request_.fps = 29;  // whole frames that are not whole samples
  request_.options.normalize_audio = true;
  request_.options.clean_voice = true;
  request_.options.dynamic_camera = true;
  request_.options.burn_subtitles = true;
  request_.options.burn_hooks = true;
  request_.options.hook_sounds = true;
  request_.options.end_card = true;
  request_.end_card = EndCard{"Minh An", "0909", "", "", 1500};
  request_.analysis = ProjectAnalysis{
      1, {testing::analysed_video("a", {testing::spoken_sentence({{"Mua", 200, 500}, {"ngay.", 500, 900}}),
                                        testing::spoken_sentence({{"Giá", 3100, 3400}, {"tốt.", 3400, 3900}})})}};
  request_.plan.hooks = {testing::hook_at(3200, "GIÁ TỐT", HookStyle::price)};
  request_.plan.sections = {testing::section_at(5500)};
  // The sound library: a short tone for every file the cues play.
  sound_folder_ = temp_ / "sfx";
  auto hooks = select_hook_overlays(request_);
  ASSERT_TRUE(hooks) << hooks.error();
  const auto files = distinct_cue_files(place_sound_cues(request_, *hooks));
  ASSERT_FALSE(files.empty());
  for (const std::string& file : files) {
    fs::create_directories((*sound_folder_ / file).parent_path());
    testing::run_test_ffmpeg({"-f", "lavfi", "-i", "sine=frequency=660:sample_rate=44100:d=0.4",
                              (*sound_folder_ / file).string()});
  }
  fake_ffmpeg("exec ffmpeg \"$@\"");

  const auto made = expect_groups_make_the_one_commands_video("everything", 3);
  ASSERT_TRUE(made);
  const auto& [grouped, single] = *made;
  // The grouped render: three groups' sound, the two loudness passes, the
  // probes (none: decoding on the processor), three groups' picture, the
  // main command; no run read more than three cuts. The single command read
  // all seven.
  EXPECT_THAT(cut_inputs_per_run(grouped.runs, temp_ / "sources"), ElementsAre(3, 3, 1, 0, 0, 3, 3, 1, 0));
  EXPECT_EQ(cut_inputs_per_run(single.runs, temp_ / "sources").back(), 7u);
  EXPECT_THAT(testing::folder_entries(temp_ / "work"), IsEmpty());
  // Its progress: the picture runs and the main command, each rising.
  std::vector<std::string> stages;
  std::uint64_t percent = 0;
  for (const auto& event : grouped.events) {
    const std::string stage = event["stage"].get<std::string>();
    if (stages.empty() || stages.back() != stage) stages.push_back(stage);
    if (stage != "rendering") continue;
    EXPECT_GE(event["percent"].get<std::uint64_t>(), percent);
    percent = event["percent"].get<std::uint64_t>();
  }
  EXPECT_THAT(stages, ElementsAre("preparing", "rendering", "verifying", "completed"));
  EXPECT_GE(percent, 90u);
}

// However many cuts a plan has, no FFmpeg run of its render reads more than
// 16 of them (a run's memory grows with the cuts it reads): a thousand cuts
// make groups whose runs read 16 cuts at most, and the loudness passes and
// the main command read the groups.
TEST_F(RenderPipeline, NoFfmpegRunOfAThousandCutRenderReadsMoreThanSixteenCuts) {
  use_real_source();
  request_.plan.segments.clear();
  for (std::uint64_t cut = 0; cut < 1000; ++cut) {
    request_.plan.segments.push_back(testing::cut("a", cut * 7 % 880, cut * 7 % 880 + 120));
  }
  request_.fps = 25;  // three whole frames a cut
  request_.options.normalize_audio = true;
  fake_ffmpeg(R"(for last; do :; done
    case "$last" in
      -) printf 'Summary:\n  I: -23.0 LUFS\n' >&2 ;;
      *) echo x > "$last" ;;
    esac)");
  auto result = render();
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(result->duration_ms, 120'000u);
  const auto counts = cut_inputs_per_run(runs(), temp_ / "sources");
  ASSERT_FALSE(counts.empty());
  EXPECT_LE(*std::max_element(counts.begin(), counts.end()), 16u) << ::testing::PrintToString(counts);
}

// A decoder holds frames of its source's size, so that a run reads at most
// the pixels of 16 cuts of 1080 x 1920 footage: 16 cuts of a phone's
// 2160 x 3840 footage make their sound in one run (which decodes no
// picture) and their picture in four runs of 4 cuts, and their video is the
// one command's, frame for frame and sample for sample; 16 cuts of
// 1080 x 1920 footage still render with the one command.
TEST_F(RenderPipeline, SixteenCutsOfFourKFootageAreReadFourAPictureRunAndMakeTheOneCommandsVideo) {
  use_real_source();
  request_.plan.segments.clear();
  for (std::uint64_t cut = 0; cut < 16; ++cut) {
    request_.plan.segments.push_back(testing::cut("a", cut * 50, cut * 50 + 120));
  }
  fake_ffmpeg("exec ffmpeg \"$@\"");
  request_.plan.sources[0].width = 2160;
  request_.plan.sources[0].height = 3840;
  const auto made = expect_groups_make_the_one_commands_video("2160x3840", kCutsPerRun);
  ASSERT_TRUE(made);
  // The sound, four groups' picture, the main command.
  EXPECT_EQ(cut_inputs_per_run(made->first.runs, temp_ / "sources"), (std::vector<std::size_t>{16, 4, 4, 4, 4, 0}));
  request_.plan.sources[0].width = 1080;
  request_.plan.sources[0].height = 1920;
  const auto full_hd = render_to("1080x1920", kCutsPerRun, kPixelsPerRun);
  ASSERT_TRUE(full_hd);
  EXPECT_THAT(cut_inputs_per_run(full_hd->runs, temp_ / "sources"), ElementsAre(16));
  EXPECT_EQ(played(full_hd->video).frames, made->first.played.frames);
  EXPECT_THAT(testing::folder_entries(temp_ / "work"), IsEmpty());
}

// A run of a group is cancelled like the main command: FFmpeg stops at once,
// and neither the part file nor the workspace stays; a failed one ends the
// render with its message and leaves nothing either.
TEST_F(RenderPipeline, AGroupRunThatIsCancelledOrFailsLeavesNothing) {
  use_real_source();
  request_.plan.segments.assign(5, testing::cut("a", 0, 500));
  cuts_per_run_ = 2;
  const std::string pid_file = (temp_ / "pid").string();
  // The run of `kind` ("nut": a group's sound, "matroska": its picture)
  // writes its pid and progress and waits, or fails; every other run writes
  // its output file and succeeds.
  const auto script = [&](const std::string& kind, bool fails) {
    const std::string run = fails ? "echo 'Decoder broke' >&2; exit 1"
                                  : "echo $$ > '" + pid_file + "'; echo out_time_us=100000; exec sleep 600";
    return "for last; do :; done; case \"$*\" in *\"-f " + kind + " \"*) " + run + " ;; esac; echo x > \"$last\"";
  };
  for (const std::string kind : {"nut", "matroska"}) {
    SCOPED_TRACE(kind);
    cancel_ = CancelFlag();
    fs::remove(temp_ / "pid");
    fake_ffmpeg(script(kind, false));
    cancel_once_started(pid_file);

    cancel_ = CancelFlag();
    fake_ffmpeg(script(kind, true));
    EXPECT_EQ(render().error(), "FFmpeg dựng thất bại: Decoder broke");
    EXPECT_THAT(testing::folder_entries(temp_ / "out"), IsEmpty());
    EXPECT_THAT(testing::folder_entries(temp_ / "work"), IsEmpty());

    // Only the second group's run fails, the one made beside the first.
    const std::string second_group = kind == "nut" ? "sound-1.nut" : "picture-1.mkv";
    fake_ffmpeg("for last; do :; done; case \"$last\" in */" + second_group +
                ") echo 'Decoder broke' >&2; exit 1 ;; esac; echo x > \"$last\"");
    EXPECT_EQ(render().error(), "FFmpeg dựng thất bại: Decoder broke");
    EXPECT_THAT(testing::folder_entries(temp_ / "out"), IsEmpty());
    EXPECT_THAT(testing::folder_entries(temp_ / "work"), IsEmpty());
  }
}

// The most resident memory that any child process of this test program has
// held, in MiB: the kernel keeps the peak of every child it has reaped.
std::size_t largest_child_peak_mib() {
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  return static_cast<std::size_t>(usage.ru_maxrss) / 1024;
}

// No FFmpeg run of a render in groups takes more memory for a longer video:
// each run reads its inputs as far as the cut it joins, and no output is
// left to a sink, for which FFmpeg would decode ahead and keep every frame
// up to the one the sink waits for. In groups of 4 cuts, a plan of 60 cuts
// of half a second (30 s of 640 x 360) takes in its largest run what one of
// 6 cuts (3 s) takes.
TEST_F(RenderPipeline, NoRunOfARenderInGroupsTakesMoreMemoryForALongerVideo) {
  const fs::path clip = temp_ / "sources" / "a.mp4";
  fs::create_directories(clip.parent_path());
  testing::run_test_ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=640x360:rate=30", "-f", "lavfi", "-i",
                            "sine=frequency=440:sample_rate=48000", "-t", "10", "-c:v", "libx264", "-preset",
                            "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac", clip.string()});
  request_.plan.sources = {{"a", clip.string(), "a.mp4", 10'000, true, 640, 360}};
  request_.width = 640;
  request_.height = 360;
  request_.fps = 30;
  fake_ffmpeg("exec ffmpeg \"$@\"");
  const auto largest_run_of = [&](std::size_t cuts) -> std::optional<std::size_t> {
    request_.plan.segments.clear();
    for (std::uint64_t cut = 0; cut < cuts; ++cut) {
      const std::uint64_t start = cut * 1700 % 9000;
      request_.plan.segments.push_back(testing::cut("a", start, start + 500));
    }
    const std::size_t before = largest_child_peak_mib();
    if (!render_to(std::to_string(cuts) + "-cuts", 4, kPixelsPerRun)) return std::nullopt;
    const std::size_t after = largest_child_peak_mib();
    return after > before ? std::optional(after) : std::nullopt;
  };
  const auto short_video = largest_run_of(6);
  if (!short_video) GTEST_SKIP() << "an earlier child of this test program took more memory: run this test alone";
  const auto long_video = largest_run_of(60);
  const std::size_t largest = long_video.value_or(*short_video);
  EXPECT_LE(largest, *short_video + *short_video / 4)
      << "the largest run took " << *short_video << " MiB for 3 s of video and " << largest << " MiB for 30 s";
}

// A group's picture run that fails on the graphics card makes the render run
// again on the processor, every group's picture and the main command.
TEST_F(RenderPipeline, AGroupRunThatFailsOnTheGraphicsCardIsRepeatedOnTheProcessor) {
  use_real_source();
  request_.plan.segments = {testing::cut("a", 0, 300), testing::cut("a", 300, 600), testing::cut("a", 600, 1000)};
  request_.options.decoder = RenderDecoder::d3d11va;
  cuts_per_run_ = 2;
  fake_ffmpeg(R"(case "$*" in
    *"-frames:v 12"*) exit 0 ;;
    *"-hwaccel d3d11va"*"-f matroska"*) echo "Error synchronizing" >&2; exit 1 ;;
    *) exec ffmpeg "$@" ;;
  esac)");
  auto result = render();
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(result->decoder, "CPU (card đồ họa lỗi khi xuất: FFmpeg dựng thất bại: Error synchronizing)");
  EXPECT_EQ(result->duration_ms, 1000u);
  // Two groups' sound, the probe, the picture runs on the card (the two
  // groups' runs start together; the first to fail may stop the other before
  // it is seen), then both picture runs and the main command on the processor.
  const auto seen = runs();
  ASSERT_TRUE(seen.size() == 7u || seen.size() == 8u) << seen.size();
  const std::size_t on_card = seen.size() - 6;
  for (std::size_t run = 3; run < 3 + on_card; ++run) EXPECT_THAT(seen[run], HasSubstr("-hwaccel d3d11va")) << run;
  for (std::size_t run = 3 + on_card; run < seen.size(); ++run) {
    EXPECT_THAT(seen[run], Not(HasSubstr("-hwaccel"))) << run;
  }
  EXPECT_THAT(testing::folder_entries(temp_ / "out"), ElementsAre("clip.mp4"));
  EXPECT_THAT(testing::folder_entries(temp_ / "work"), IsEmpty());
}

}  // namespace
}  // namespace clipmora
