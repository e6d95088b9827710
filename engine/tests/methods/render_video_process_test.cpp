// Renders through the real engine process and the real FFmpeg: a small
// project of a spoken clip and a silent one with subtitles, a hook, sound
// effects, the camera, voice levelling and the end card, checked by probing
// the output; and a render cancelled from a second request.

#include <signal.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>

#include "core/json_value.h"
#include "formats/analysis_records.h"
#include "json/json_record.h"
#include "platform/child_output.h"
#include "platform/process.h"
#include "support/engine_calls.h"
#include "support/engine_process.h"
#include "support/project_fixtures.h"
#include "support/spoken_test_audio.h"
#include "testing/temp_folder.h"
#include "support/test_media.h"
#include "testing/waiting.h"

namespace clipmora::testing {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// A render's steps (FFmpeg runs, a speech model) in a sanitized build on a
// busy machine can take minutes between two lines of the engine: the
// patience of one step, thrice.
constexpr auto kRenderWait = 3 * kPatience;

constexpr const char* kSpeech = "Giá chỉ chín mươi chín nghìn thôi. Mua ngay hôm nay nhé mọi người.";

// What a tool prints on its standard output, run to its end.
std::string tool_output(const std::string& program, const std::vector<std::string>& arguments) {
  ProcessCommand command{program, arguments};
  command.standard_output = StdioMode::pipe;
  command.standard_error = StdioMode::pipe;
  auto child = start_process(command);
  if (!child) throw std::runtime_error(program + " did not start: " + child.error());
  std::string output;
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  auto read = read_child_output(*child, [&output](std::string_view bytes) { output.append(bytes); }, deadline, {});
  auto ended = wait_for_child_end(*child, deadline, {});
  if (!read || !ended || !ended->exit.succeeded()) throw std::runtime_error(program + " failed");
  return output;
}

// The number of bright pixels in the output's frame at `seconds`.
std::size_t bright_pixels(const fs::path& video, double seconds) {
  const std::string frame = tool_output(
      "ffmpeg", {"-hide_banner", "-loglevel", "error", "-nostdin", "-ss", std::to_string(seconds), "-i", video.string(),
                 "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "gray", "pipe:1"});
  return static_cast<std::size_t>(
      std::count_if(frame.begin(), frame.end(), [](char c) { return static_cast<unsigned char>(c) > 100; }));
}

// The integrated loudness of the output's sound, by FFmpeg's ebur128 filter.
double integrated_loudness(const fs::path& video) {
  const std::string log = run_test_ffmpeg({"-nostats", "-i", video.string(), "-map", "0:a:0", "-af", "ebur128",
                                           "-f", "null", "-"},
                                          "info");
  const std::size_t summary = log.rfind("Summary:");
  const std::size_t integrated = log.find("I:", summary);
  return std::stod(log.substr(integrated + 2));
}

struct Reply {
  JsonValue answer;
  std::vector<JsonValue> events;
};

class RenderVideoProcess : public ::testing::Test {
 protected:
  fs::path data() const { return root_ / "data"; }
  fs::path sfx() const { return root_ / "sfx"; }
  fs::path clips() const { return root_ / "clips"; }
  fs::path out() const { return root_ / "out"; }

  EngineProcess start_engine() { return start_ready_engine(root_.path()); }
  // Reads lines until request `id` answers; the events of every request are
  // kept per id in `events_`, the answers of others in `answers_`.
  JsonValue await_answer(EngineProcess& engine, std::uint64_t id) {
    if (auto found = answers_.find(id); found != answers_.end()) return found->second;
    while (auto line = engine.read_line(kRenderWait)) {
      JsonValue value = JsonValue::parse(*line);
      const std::uint64_t from = value.at("id").get<std::uint64_t>();
      if (value.contains("event")) {
        events_[from].push_back(value["event"]);
        continue;
      }
      value.erase("id");
      answers_[from] = value;
      if (from == id) return value;
    }
    ADD_FAILURE() << "no answer to request " << id;
    return {};
  }
  // Reads lines until request `id` has sent an event of this stage.
  void await_event(EngineProcess& engine, std::uint64_t id, const std::string& stage) {
    const auto seen = [&] {
      return std::any_of(events_[id].begin(), events_[id].end(), [&](const JsonValue& e) { return e["stage"] == stage; });
    };
    while (!seen()) {
      auto line = engine.read_line(kRenderWait);
      if (!line) {
        ADD_FAILURE() << "no " << stage << " event from request " << id;
        return;
      }
      JsonValue value = JsonValue::parse(*line);
      const std::uint64_t from = value.at("id").get<std::uint64_t>();
      if (value.contains("event")) {
        events_[from].push_back(value["event"]);
      } else {
        value.erase("id");
        answers_[from] = value;
      }
    }
  }

  // The engine's FFmpeg from now on: the real one, except that a main render
  // (the run that reports its progress) stays under way until the test
  // releases it: it makes its output file as FFmpeg does at its start,
  // reports that it has begun, and once released (or after the shared
  // patience) removes that file again, which FFmpeg would refuse to write
  // over, and is the real FFmpeg. Records the process id of every main
  // render.
  void use_held_ffmpeg() {
    const std::string found = tool_output("/bin/sh", {"-c", "command -v ffmpeg"});
    const std::string real_ffmpeg = found.substr(0, found.find('\n'));
    const fs::path bin = data() / "tools" / "held-ffmpeg";
    const auto tenths = std::to_string(kPatience / std::chrono::milliseconds(100));
    write_fake_tool(bin, "ffmpeg",
                    "case \"$*\" in *'-progress pipe:1'*)\n"
                    "  echo $$ >> '" + (root_ / "ffmpeg-pids").string() + "'\n"
                    "  for output; do :; done\n"
                    "  : > \"$output\"\n"
                    "  printf 'out_time_us=0\\nprogress=continue\\n'\n"
                    "  waited=0\n"
                    "  while [ ! -e '" + release_file().string() + "' ] && [ $waited -lt " + tenths + " ]; do\n"
                    "    sleep 0.1; waited=$((waited + 1))\n"
                    "  done\n"
                    "  rm -f \"$output\";;\n"
                    "esac\n"
                    "exec " + real_ffmpeg + " \"$@\"");
    std::ofstream(data() / "tools" / "installed.json")
        << R"({"tools":{"ffmpeg":{"version":"1","binDir":")" << bin.string() << R"("}}})";
  }
  // Lets every main render, held or to come, go on with the real FFmpeg.
  void release_held_ffmpeg() const { std::ofstream(release_file()).flush(); }
  fs::path release_file() const { return root_ / "ffmpeg-released"; }
  // The process ids of the main renders started so far, in order.
  std::vector<int> held_ffmpeg_runs() const {
    std::ifstream recorded(root_ / "ffmpeg-pids");
    std::vector<int> started;
    for (int pid = 0; recorded >> pid;) started.push_back(pid);
    return started;
  }
  // A render of a silent 20-second clip (made once) to `output`, decoded on the processor.
  JsonValue long_clip_render_request(const std::string& job_id, const fs::path& output) {
    const fs::path clip = clips() / "long.mp4";
    if (!fs::exists(clip)) make_test_clip(clips(), "long", {.seconds = 20.0, .sound = ClipSound::none});
    return {
        {"jobId", job_id},
        {"outputPath", output.string()},
        {"width", 160},
        {"height", 120},
        {"plan",
         {{"schemaVersion", 1},
          {"sources",
           {{{"id", "a"}, {"path", clip.string()}, {"name", "long.mp4"}, {"durationMs", 20000}, {"hasAudio", false},
             {"width", 160}, {"height", 120}}}},
          {"segments", {{{"sourceId", "a"}, {"startMs", 0}, {"endMs", 20000}, {"reason", "toàn bộ"}}}},
          {"hooks", JsonValue::array()},
          {"keywords", JsonValue::array()},
          {"sections", JsonValue::array()}}},
        {"options", {{"decoder", "cpu"}}},
    };
  }

  TempFolder root_;
  std::map<std::uint64_t, std::vector<JsonValue>> events_;
  std::map<std::uint64_t, JsonValue> answers_;
};

// A sentence of the spoken clip whose words share its time evenly.
TranscriptSegment timed_sentence(std::uint64_t id, const std::string& text, std::uint64_t start_ms,
                                 std::uint64_t end_ms) {
  TranscriptSegment sentence;
  sentence.id = id;
  sentence.text = text;
  sentence.start_ms = start_ms;
  sentence.end_ms = end_ms;
  std::istringstream split(text);
  for (std::string piece; split >> piece;) sentence.words.push_back({0, 0, piece, 1.0});
  const std::uint64_t step = (end_ms - start_ms) / sentence.words.size();
  for (std::size_t i = 0; i < sentence.words.size(); ++i) {
    sentence.words[i].start_ms = start_ms + i * step;
    sentence.words[i].end_ms = start_ms + (i + 1) * step;
  }
  return sentence;
}

TEST_F(RenderVideoProcess, RendersAProjectWithEverySwitchOn) {
  fs::create_directories(clips());
  const auto speech = speak_vietnamese(clips(), "speech", kSpeech);
  if (!speech) GTEST_SKIP() << "espeak-ng or ffmpeg cannot be started";
  // Black pictures, so that only what the render draws is bright. The speech
  // is compressed, as a phone's recording is: the two loudness passes take a
  // gain to pass the output limiter unchanged, which holds for such speech
  // (raw synthetic speech, all peaks, ends some 0.7 LU below the target).
  const fs::path spoken = clips() / "spoken.mp4";
  run_test_ffmpeg({"-f", "lavfi", "-i", "color=c=black:s=360x640:r=30", "-i", speech->string(), "-shortest", "-af",
                   "acompressor=threshold=-24dB:ratio=6:attack=2:release=60:makeup=4", "-c:v", "libx264", "-preset",
                   "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac", spoken.string()});
  const fs::path silent = clips() / "silent.mp4";
  run_test_ffmpeg({"-f", "lavfi", "-i", "color=c=black:s=320x240:r=25", "-t", "2", "-c:v", "libx264", "-preset",
                   "ultrafast", "-pix_fmt", "yuv420p", silent.string()});
  // Quiet sounds, so that the level of the output is the speech's.
  for (const std::string file : {"transition/whoosh-soft.mp3", "hook/coin-prize.mp3", "hook/sparkle.mp3"}) {
    fs::create_directories((sfx() / file).parent_path());
    run_test_ffmpeg({"-f", "lavfi", "-i", "sine=frequency=880:duration=1", "-af", "volume=0.01", "-c:a", "libmp3lame",
                     (sfx() / file).string()});
  }
  fs::create_directories(data() / "settings");
  std::ofstream(data() / "settings" / "the-cuoi.json")
      << R"({"shopName": "Cửa hàng Minh An", "phone": "0909 123 456", "durationMs": 100})";
  fs::create_directories(out());

  const JsonValue plan = {
      {"schemaVersion", 1},
      {"sources",
       {{{"id", "s"}, {"path", spoken.string()}, {"name", "spoken.mp4"}, {"durationMs", 3500}, {"hasAudio", true},
         {"width", 360}, {"height", 640}},
        {{"id", "m"}, {"path", silent.string()}, {"name", "silent.mp4"}, {"durationMs", 2000}, {"hasAudio", false},
         {"width", 320}, {"height", 240}}}},
      {"segments", {{{"sourceId", "s"}, {"startMs", 0}, {"endMs", 3000}, {"reason", "giới thiệu giá"}},
                    {{"sourceId", "m"}, {"startMs", 0}, {"endMs", 1500}, {"reason", "cảnh sản phẩm"}}}},
      {"hooks", {{{"sourceId", "s"}, {"segmentId", 0}, {"atMs", 300}, {"text", "Giá 99K"}, {"style", "price"}}}},
      {"keywords", {"chín mươi chín nghìn"}},
      {"sections", {{{"sourceId", "s"}, {"segmentId", 1}, {"atMs", 1500}, {"sound", "vut-nhe"}}}},
  };
  AnalyzedSource analysed;
  analysed.source = {"s", spoken.string(), "spoken.mp4", 3500, 360, 640, 30.0, "h264", "aac", true, 1};
  analysed.analysis.transcript_completed = true;
  analysed.analysis.transcript.language = "vi";
  analysed.analysis.transcript.segments = {timed_sentence(0, "Giá chỉ chín mươi chín nghìn thôi.", 0, 1600),
                                           timed_sentence(1, "Mua ngay hôm nay nhé mọi người.", 1700, 3400)};
  const JsonValue analysis = to_json_value(ProjectAnalysis{1, {analysed}});
  const JsonValue request = {
      {"jobId", "render-1"},
      {"outputPath", (out() / "video bán hàng.mp4").string()},
      {"width", 240},
      {"height", 426},
      {"fps", 24},
      {"plan", plan},
      {"analysis", analysis},
      {"options", {{"burnSubtitles", true}, {"burnHooks", true}, {"endCard", true}}},
  };

  auto engine = start_engine();
  send_engine_request(engine, 1, "render_video_command", {{"request", request}});
  const JsonValue answer = await_answer(engine, 1);
  ASSERT_TRUE(answer.contains("ok")) << answer;
  const fs::path video = out() / "video bán hàng.mp4";
  EXPECT_EQ(answer["ok"], (JsonValue{{"outputPath", fs::canonical(video).string()},
                                     {"durationMs", 6000},  // 4500 ms of cuts and the card's shortest 1500 ms
                                     {"sizeBytes", fs::file_size(video)},
                                     {"decoder", "CPU"}}));
  EXPECT_THAT(folder_entries(out()), ElementsAre("video bán hàng.mp4"));
  EXPECT_THAT(folder_entries(data() / "render-temp"), IsEmpty());

  // The events: preparing, rendering with a percent that never falls, verifying, completed.
  const auto& events = events_[1];
  ASSERT_GE(events.size(), 6u);
  EXPECT_EQ(events[0]["message"], "Đang đo độ to giọng nói để chuẩn hóa âm lượng...");
  EXPECT_EQ(events[1]["message"], "Đang thử đọc video bằng card đồ họa...");
  EXPECT_EQ(events[2]["message"], "Đang chuẩn bị FFmpeg, phụ đề và 3 âm thanh đi kèm; đọc video bằng CPU...");
  std::uint64_t percent = 0;
  for (std::size_t i = 3; i + 2 < events.size(); ++i) {
    EXPECT_EQ(events[i]["stage"], "rendering") << events[i];
    EXPECT_GE(events[i]["percent"].get<std::uint64_t>(), percent);
    EXPECT_LE(events[i]["percent"].get<std::uint64_t>(), 99u);
    percent = events[i]["percent"].get<std::uint64_t>();
  }
  EXPECT_EQ(events[events.size() - 2]["stage"], "verifying");
  EXPECT_EQ(events.back(), (JsonValue{{"stage", "completed"}, {"percent", 100}, {"output_path", answer["ok"]["outputPath"]}}));

  // H.264 at the asked size and rate, AAC at 48 kHz stereo, as long as planned.
  const JsonValue probe = JsonValue::parse(tool_output(
      "ffprobe", {"-v", "error", "-print_format", "json", "-show_streams", "-show_format", video.string()}));
  ASSERT_EQ(probe["streams"].size(), 2u) << probe;
  const JsonValue& picture = probe["streams"][0]["codec_type"] == "video" ? probe["streams"][0] : probe["streams"][1];
  const JsonValue& sound = probe["streams"][0]["codec_type"] == "audio" ? probe["streams"][0] : probe["streams"][1];
  EXPECT_EQ(picture["codec_name"], "h264");
  EXPECT_EQ(picture["width"], 240);
  EXPECT_EQ(picture["height"], 426);
  EXPECT_EQ(picture["r_frame_rate"], "24/1");
  EXPECT_NEAR(std::stod(picture["duration"].get<std::string>()), 6.0, 1.0 / 24);
  EXPECT_EQ(sound["codec_name"], "aac");
  EXPECT_EQ(sound["sample_rate"], "48000");
  EXPECT_EQ(sound["channels"], 2);

  // Speech levelled to -14 LUFS.
  EXPECT_NEAR(integrated_loudness(video), -14.0, 1.0);

  // Drawn text: hook and subtitle, subtitle alone, nothing over the silent
  // cut, the end card.
  EXPECT_GT(bright_pixels(video, 0.8), 300u);
  EXPECT_GT(bright_pixels(video, 2.6), 100u);
  EXPECT_LT(bright_pixels(video, 3.8), 20u);
  EXPECT_GT(bright_pixels(video, 5.3), 300u);
}

TEST_F(RenderVideoProcess, ACancelFromASecondRequestStopsTheRender) {
  use_held_ffmpeg();
  fs::create_directories(out());
  const JsonValue request = long_clip_render_request("job-7", out() / "clip.mp4");

  auto engine = start_engine();
  send_engine_request(engine, 1, "render_video_command", {{"request", request}});
  await_event(engine, 1, "rendering");
  EXPECT_EQ(folder_entries(out()).size(), 1u);  // the part file

  send_engine_request(engine, 2, "get_app_info", JsonValue());
  EXPECT_EQ(await_answer(engine, 2)["ok"]["activeRenderJobs"], 1);
  send_engine_request(engine, 3, "render_video_command", {{"request", request}});
  EXPECT_EQ(await_answer(engine, 3), (JsonValue{{"error", "Mã công việc dựng đang được sử dụng."}}));
  send_engine_request(engine, 4, "cancel_render_command", {{"jobId", "job-7"}});
  EXPECT_EQ(await_answer(engine, 4), (JsonValue{{"ok", nullptr}}));

  EXPECT_EQ(await_answer(engine, 1), (JsonValue{{"error", "Đã hủy xuất video theo yêu cầu của bạn."}}));
  const std::vector<int> started = held_ffmpeg_runs();
  ASSERT_EQ(started.size(), 1u);
  EXPECT_TRUE(process_is_gone(started[0]));
  EXPECT_THAT(folder_entries(out()), IsEmpty());

  send_engine_request(engine, 5, "get_app_info", JsonValue());
  EXPECT_EQ(await_answer(engine, 5)["ok"]["activeRenderJobs"], 0);
  send_engine_request(engine, 6, "cancel_render_command", {{"jobId", "job-7"}});
  EXPECT_EQ(await_answer(engine, 6), (JsonValue{{"error", "Không tìm thấy công việc dựng đang chạy."}}));
}

// True once the process is gone or only waits to be reaped (an orphan's
// parent may never reap it).
bool has_ended(int pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string pid_text, name, state;
  if (!(stat >> pid_text >> name >> state)) return true;
  return state == "Z";
}

// A render that draws its end card, so that it has a caption file.
JsonValue with_end_card(JsonValue request, const fs::path& data) {
  fs::create_directories(data / "settings");
  std::ofstream(data / "settings" / "the-cuoi.json") << R"({"shopName": "Cửa hàng Minh An", "durationMs": 1500})";
  request["options"]["endCard"] = true;
  return request;
}

TEST_F(RenderVideoProcess, TermAndIntSignalsEndTheEngineAsTheEndOfItsInputDoes) {
  use_held_ffmpeg();
  fs::create_directories(out());
  const JsonValue request = with_end_card(long_clip_render_request("job-1", out() / "clip.mp4"), data());
  for (const int signal : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(signal);
    events_.clear();
    auto engine = start_engine();
    send_engine_request(engine, 1, "render_video_command", {{"request", request}});
    await_event(engine, 1, "rendering");
    ASSERT_EQ(folder_entries(out()).size(), 1u);                // the part file
    ASSERT_FALSE(folder_entries(data() / "render-temp").empty());  // the caption file and others

    engine.send_signal(signal);
    for (const auto& line : engine.read_remaining_lines()) {
      EXPECT_TRUE(JsonValue::parse(line).contains("event")) << "a cancelled render replies nothing: " << line;
    }
    const auto exit = engine.wait_for_exit();
    ASSERT_TRUE(exit.has_value());
    EXPECT_TRUE(exit->succeeded()) << "exit " << exit->exit_code << ", signal " << exit->signal;
    EXPECT_TRUE(has_ended(held_ffmpeg_runs().back()));
    EXPECT_THAT(folder_entries(out()), IsEmpty());
    EXPECT_THAT(folder_entries(data() / "render-temp"), IsEmpty());
  }
}

TEST_F(RenderVideoProcess, AKilledEnginesRenderFilesGoAtTheNextStartAndARunningEnginesStay) {
  use_held_ffmpeg();
  const fs::path out_running = root_ / "out-running";
  const fs::path out_killed = root_ / "out-killed";
  fs::create_directories(out_running);
  fs::create_directories(out_killed);
  const fs::path work = data() / "render-temp";

  // Two engines share the data folder, each with a render under way.
  auto running = start_engine();
  send_engine_request(running, 1, "render_video_command",
                      {{"request", with_end_card(long_clip_render_request("running", out_running / "a.mp4"), data())}});
  await_event(running, 1, "rendering");
  const auto running_files = folder_entries(work);
  ASSERT_FALSE(running_files.empty());
  events_.clear();
  {
    auto killed = start_engine();
    send_engine_request(killed, 1, "render_video_command",
                        {{"request", with_end_card(long_clip_render_request("killed", out_killed / "b.mp4"), data())}});
    await_event(killed, 1, "rendering");
    killed.send_signal(SIGKILL);
    const auto exit = killed.wait_for_exit();
    ASSERT_TRUE(exit.has_value());
    EXPECT_EQ(exit->signal, SIGKILL);
  }
  const std::vector<int> started = held_ffmpeg_runs();
  ASSERT_EQ(started.size(), 2u);
  EXPECT_TRUE(eventually([&] { return has_ended(started[1]); }));  // it goes with its engine
  ASSERT_EQ(folder_entries(out_killed).size(), 1u);                   // its part file is left

  auto next = start_engine();
  EXPECT_THAT(folder_entries(out_killed), IsEmpty());
  EXPECT_EQ(folder_entries(work), running_files);
  EXPECT_EQ(folder_entries(out_running).size(), 1u);
  EXPECT_FALSE(has_ended(started[0]));

  // The running render goes on to its own end, from the files it left in
  // its folder.
  release_held_ffmpeg();
  const JsonValue answer = await_answer(running, 1);
  ASSERT_TRUE(answer.contains("ok")) << answer;
  EXPECT_EQ(answer["ok"]["outputPath"], fs::canonical(out_running / "a.mp4").string());
  EXPECT_THAT(folder_entries(out_running), ElementsAre("a.mp4"));
  EXPECT_THAT(folder_entries(work), IsEmpty());
}

}  // namespace
}  // namespace clipmora::testing
