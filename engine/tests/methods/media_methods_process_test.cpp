// The media methods through the real engine process: probing real clips, an
// analysis of a three-video project with its events, cache and working files,
// the export of its transcripts, a failure part-way through, and requests
// abandoned when the engine's input ends, in each stage of an analysis. One run recognises real speech
// with the generated tiny model (its words are noise); the other videos are
// silent or have no sound, which needs no decoding.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <optional>

#include "core/json_value.h"
#include "json/json_wire_writer.h"
#include "support/engine_calls.h"
#include "support/engine_process.h"
#include "support/fake_folder_opener.h"
#include "support/project_fixtures.h"
#include "support/speech_model_folder.h"
#include "support/spoken_test_audio.h"
#include "testing/temp_folder.h"
#include "support/test_media.h"
#include "testing/test_paths.h"
#include "testing/waiting.h"

namespace clipmora::testing {
namespace {

namespace fs = std::filesystem;
using ::testing::AllOf;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::StartsWith;

// A speech model in a sanitized build on a busy machine can take minutes
// between two lines of the engine: the patience of one step, thrice.
constexpr auto kAnalysisWait = 3 * kPatience;

using Reply = EngineReply;

// Each test runs the real engine process in a fresh temporary root, with clips under clips/ and
// engine data under data/.
class MediaMethods : public ::testing::Test {
 protected:
  fs::path data() const { return root_ / "data"; }
  fs::path clips() const { return root_ / "clips"; }
  fs::path model_folder() const { return data() / "analysis-cache" / "speech-models" / "test-tiny"; }

  // EXPECT rather than ASSERT, since a fatal assertion cannot return from a function that returns
  // a value.
  EngineProcess start_engine() {
    auto engine = EngineProcess::start_in(root_.path());
    EXPECT_TRUE(engine.read_line());  // the ready line
    return engine;
  }
  void send(EngineProcess& engine, std::uint64_t id, const std::string& method, const JsonValue& params) {
    send_engine_request(engine, id, method, params);
  }
  // Sends the request and collects its events and reply. The default wait allows for a slow speech
  // model.
  Reply call(EngineProcess& engine, std::uint64_t id, const std::string& method, const JsonValue& params,
             std::chrono::milliseconds wait = kAnalysisWait) {
    send_engine_request(engine, id, method, params);
    return await_engine_reply(engine, id, wait);
  }
  // The analyze request for the test-tiny model. force is passed through, so a forced request
  // skips the cache.
  static JsonValue analyze_params(const std::vector<fs::path>& paths, bool force = false) {
    JsonValue list = JsonValue::array();
    for (const auto& path : paths) list.push_back(path.string());
    return {{"paths", list}, {"config", {{"whisperModel", "test-tiny"}, {"force", force}}}};
  }
  // A one-second clip with no sound track, which the analysis handles without decoding audio or
  // loading a model.
  fs::path mute_clip(const std::string& name, const std::string& extension = "mp4") {
    return make_test_clip(clips(), name, {.seconds = 1.0, .extension = extension, .sound = ClipSound::none});
  }
  // The folders of analysed videos in the analysis cache.
  std::vector<std::string> cached_videos() const {
    std::vector<std::string> names = folder_entries(data() / "analysis-cache");
    std::erase(names, "speech-models");
    return names;
  }
  // The engine's application log, read whole, so tests can look for substrings.
  std::string app_log() const { return file_text(data() / "logs" / "app.log.jsonl"); }
  // Reads the engine's lines until an event whose message holds `text`; false
  // when none comes. Every line before it must be an event.
  static bool read_events_until(EngineProcess& engine, std::string_view text) {
    while (auto line = engine.read_line(kAnalysisWait)) {
      const JsonValue value = JsonValue::parse(*line);
      EXPECT_TRUE(value.contains("event")) << *line;
      if (!value.contains("event")) return false;
      // Matches anywhere in the event's message, not only its start.
      if (value["event"]["message"].get<std::string>().find(text) != std::string::npos) return true;
    }
    return false;
  }

  TempFolder root_;
};

// Builds an event payload as a value, so whole events compare equal, field by field.
JsonValue event(const std::string& stage, int percent, const std::string& message, int index, int count) {
  return {{"stage", stage}, {"percent", percent}, {"message", message}, {"sourceIndex", index}, {"sourceCount", count}};
}

TEST_F(MediaMethods, ProbeMediaFilesAnswersARecordPerClip) {
  // An NTSC rate of 30000/1001 frames per second.
  const fs::path ntsc = make_test_clip(clips(), "ntsc", {.seconds = 2.0, .frame_rate = "30000/1001"});
  const fs::path mute = mute_clip("mute", "webm");
  auto engine = start_engine();
  const Reply probed = call(engine, 1, "probe_media_files", {{"paths", {ntsc.string(), mute.string()}}});
  ASSERT_TRUE(probed.answer.contains("ok")) << probed.answer;
  const JsonValue& sources = probed.answer["ok"];
  ASSERT_EQ(sources.size(), 2u);
  EXPECT_EQ(sources[0]["path"], fs::canonical(ntsc).string());
  EXPECT_EQ(sources[0]["name"], "ntsc.mp4");
  // 30000/1001 as a double is 29.97002997002997; the exact value is compared.
  EXPECT_EQ(sources[0]["frameRate"], 29.97002997002997);
  EXPECT_EQ(sources[0]["width"], 160);
  EXPECT_EQ(sources[0]["height"], 120);
  EXPECT_EQ(sources[0]["videoCodec"], "h264");
  EXPECT_EQ(sources[0]["audioCodec"], "aac");
  EXPECT_EQ(sources[0]["hasAudio"], true);
  EXPECT_EQ(sources[0]["sizeBytes"], fs::file_size(ntsc));
  // The id is checked by its length only: 16 characters.
  EXPECT_EQ(sources[0]["id"].get<std::string>().size(), 16u);
  // The clip lasts 2 s; container rounding is allowed 100 ms either way.
  EXPECT_NEAR(sources[0]["durationMs"].get<double>(), 2000.0, 100.0);
  // The webm clip has no sound track, so its audio codec is null and it has no audio.
  EXPECT_EQ(sources[1]["audioCodec"], nullptr);
  EXPECT_EQ(sources[1]["hasAudio"], false);
  EXPECT_EQ(sources[1]["videoCodec"], "vp8");
  // Probing sends no progress events.
  EXPECT_THAT(probed.events, IsEmpty());

  // A one-byte file with the .mpg extension, refused with a message naming the format.
  std::ofstream(clips() / "clip.mpg") << "x";
  EXPECT_EQ(call(engine, 2, "probe_media_files", {{"paths", {(clips() / "clip.mpg").string()}}}).answer,
            (JsonValue{{"error", "Định dạng .mpg chưa được hỗ trợ."}}));
  // An empty list of paths is its own error.
  EXPECT_EQ(call(engine, 3, "probe_media_files", {{"paths", JsonValue::array()}}).answer,
            (JsonValue{{"error", "Chưa chọn video nguồn."}}));
}

TEST_F(MediaMethods, AnalysesAProjectThenServesItFromTheCacheAndExportsIt) {
  const auto silero = shared_silero_model();
  const auto jfk = shared_jfk_speech();
  if (!silero || !jfk) GTEST_SKIP() << "shared test data (" << CLIPMORA_SHARED_TESTDATA << ") is absent";
  // Installs the test-tiny model with the shared Silero detector.
  fill_speech_model_folder(model_folder(), *silero);
  // Records folder opens requested under data(), so the open at the end can be checked.
  FakeFolderOpener opener(data());
  const fs::path speech = make_test_clip(clips(), "speech", {.sound = ClipSound::speech, .speech_file = *jfk});
  const fs::path mute = mute_clip("mute", "mkv");
  const fs::path silence = make_test_clip(clips(), "silence", {.seconds = 2.0, .sound = ClipSound::silence});
  auto engine = start_engine();

  // The projectId makes the run write working files under data/projects/du-an-1.
  JsonValue params = analyze_params({speech, mute, silence});
  params["projectId"] = "du-an-1";
  const Reply fresh = call(engine, 1, "analyze_project_command", params);
  ASSERT_TRUE(fresh.answer.contains("ok")) << fresh.answer;
  const JsonValue analysis = fresh.answer["ok"];
  // The project answer has schema 1, while each source's analysis has schema 3.
  EXPECT_EQ(analysis["schemaVersion"], 1);
  ASSERT_EQ(analysis["sources"].size(), 3u);
  for (const JsonValue& source : analysis["sources"]) {
    EXPECT_EQ(source["cacheHit"], false);
    EXPECT_EQ(source["analysis"]["schemaVersion"], 3);
    EXPECT_EQ(source["analysis"]["model"], "test-tiny");
    EXPECT_EQ(source["analysis"]["transcriptCompleted"], true);
  }
  // The speech clip reports Vietnamese with probability 1.0, even from the generated model.
  EXPECT_EQ(analysis["sources"][0]["analysis"]["transcript"]["language"], "vi");
  EXPECT_EQ(analysis["sources"][0]["analysis"]["transcript"]["languageProbability"], 1.0);
  // The soundless clip reports an unknown language, 0.0, and no segments. The silent clip still
  // goes through detection, reports Vietnamese at 1.0, and finds no segments.
  EXPECT_EQ(analysis["sources"][1]["analysis"]["transcript"],
            (JsonValue{{"language", "unknown"}, {"languageProbability", 0.0}, {"segments", JsonValue::array()}}));
  EXPECT_EQ(analysis["sources"][2]["analysis"]["transcript"],
            (JsonValue{{"language", "vi"}, {"languageProbability", 1.0}, {"segments", JsonValue::array()}}));

  // The events of each video: the run's own first and last, the video's own in between.
  const auto& events = fresh.events;
  // Three opening events plus the ten fixed ones checked below make 13. The speech clip's own
  // progress events come in between, so their number is only bounded from below.
  ASSERT_GE(events.size(), 13u);
  EXPECT_EQ(events[0], event("transcribing", 0, "Đang chuẩn bị nhận diện lời thoại 1/3: speech.mp4", 0, 3));
  EXPECT_EQ(events[1], event("transcribing", 0, "1/3 · speech.mp4 · Đang đọc âm thanh từ video…", 0, 3));
  EXPECT_EQ(events[2], event("transcribing", 1, "1/3 · speech.mp4 · Đang tìm các đoạn có giọng nói…", 0, 3));
  std::size_t i = 3;
  // The speech video's own progress stays at or below 32, under the 33 that marks its completion.
  for (; events[i]["stage"] == "transcribing"; ++i) {
    EXPECT_EQ(events[i]["sourceIndex"], 0);
    EXPECT_LE(events[i]["percent"], 32);
    EXPECT_THAT(events[i]["message"].get<std::string>(), StartsWith("1/3 · speech.mp4 · "));
  }
  const std::vector<JsonValue> rest(events.begin() + static_cast<std::ptrdiff_t>(i), events.end());
  // Completion percentages are 33, 66 and 100 for videos 1 to 3, in thirds of 100. The soundless
  // clip gets no audio-reading or detection events, while the silent clip starts at 67.
  EXPECT_THAT(rest, ElementsAre(event("completed", 33, "1/3 · speech.mp4 · Đã nhận diện xong lời thoại.", 0, 3),
                                event("completed", 33, "Đã hoàn tất lời thoại 1/3 video.", 0, 3),
                                event("transcribing", 33, "Đang chuẩn bị nhận diện lời thoại 2/3: mute.mkv", 1, 3),
                                event("completed", 66, "2/3 · mute.mkv · Đã nhận diện xong lời thoại.", 1, 3),
                                event("completed", 66, "Đã hoàn tất lời thoại 2/3 video.", 1, 3),
                                event("transcribing", 66, "Đang chuẩn bị nhận diện lời thoại 3/3: silence.mp4", 2, 3),
                                event("transcribing", 67, "3/3 · silence.mp4 · Đang đọc âm thanh từ video…", 2, 3),
                                event("transcribing", 67, "3/3 · silence.mp4 · Đang tìm các đoạn có giọng nói…", 2, 3),
                                event("completed", 100, "3/3 · silence.mp4 · Đã nhận diện xong lời thoại.", 2, 3),
                                event("completed", 100, "Đã hoàn tất lời thoại 3/3 video.", 2, 3)));

  // Activity entries and the project's working files.
  EXPECT_THAT(app_log(), AllOf(HasSubstr("Bắt đầu tách lời thoại cho 3 video."),
                               HasSubstr("Đã hoàn tất tách lời thoại cho 3 video."),
                               HasSubstr("Đã ghi transcript.json của speech.mp4 vào ")));
  // Each of the three videos gets its own working folder under the project, holding
  // transcript.json.
  const fs::path videos = data() / "projects" / "du-an-1" / "videos";
  ASSERT_EQ(folder_entries(videos).size(), 3u);
  for (const std::string& folder : folder_entries(videos)) {
    EXPECT_THAT(folder_entries(videos / folder), Contains("transcript.json")) << folder;
  }
  // The project log carries the same transcript-written entries as the application log.
  EXPECT_THAT(file_text(data() / "projects" / "du-an-1" / "nhat-ky.jsonl"), HasSubstr("Đã ghi transcript.json"));

  // Again: every video from the cache, and no audio read.
  const Reply cached = call(engine, 2, "analyze_project_command", analyze_params({speech, mute, silence}));
  ASSERT_TRUE(cached.answer.contains("ok")) << cached.answer;
  for (std::size_t s = 0; s < 3; ++s) {
    EXPECT_EQ(cached.answer["ok"]["sources"][s]["cacheHit"], true);
    EXPECT_EQ(cached.answer["ok"]["sources"][s]["analysis"], analysis["sources"][s]["analysis"]);
  }
  // A cached run sends nine events in all. The second is the first video's cache-hit event at 33.
  EXPECT_EQ(cached.events.size(), 9u);
  EXPECT_EQ(cached.events[1],
            event("cached", 33, "1/3 · speech.mp4 · Đã dùng lại kết quả lời thoại trong bộ nhớ đệm.", 0, 3));

  // Forced: analysed afresh.
  const Reply forced = call(engine, 3, "analyze_project_command", analyze_params({mute, silence}, true));
  ASSERT_TRUE(forced.answer.contains("ok")) << forced.answer;
  EXPECT_EQ(forced.answer["ok"]["sources"][0]["cacheHit"], false);
  EXPECT_EQ(forced.answer["ok"]["sources"][1]["cacheHit"], false);
  EXPECT_EQ(forced.events[1], event("completed", 50, "1/2 · mute.mkv · Đã nhận diện xong lời thoại.", 0, 2));

  // The export of the first analysis, and opening its folder. The speech's
  // transcript is replaced by a fixed one, since the test model's output is
  // random.
  JsonValue exported_analysis = analysis;
  // A fixed transcript with two segments. The second starts and ends at 3723004 ms, which is 1 h 2
  // min 3 s 4 ms, and its text holds a CRLF.
  exported_analysis["sources"][0]["analysis"]["transcript"]["segments"] = JsonValue::parse(
      R"([{"id":0,"startMs":1000,"endMs":2500,"text":"Xin chào","words":[]},)"
      R"({"id":1,"startMs":3723004,"endMs":3723004,"text":"hai\r\nba","words":[]}])");
  fs::create_directories(root_ / "exports");
  const Reply exported = call(engine, 4, "export_project_transcripts_command",
                              {{"analysis", exported_analysis}, {"directory", (root_ / "exports").string()}});
  ASSERT_TRUE(exported.answer.contains("ok")) << exported.answer;
  const JsonValue& summary = exported.answer["ok"];
  EXPECT_EQ(summary["sourceCount"], 3);
  const fs::path folder = summary["directory"].get<std::string>();
  // The export makes a new folder directly inside the canonical exports folder.
  EXPECT_EQ(folder.parent_path(), fs::canonical(root_ / "exports"));
  EXPECT_EQ(folder_entries(folder).size(), 10u);
  // The manifest on disk lists the same files as the answer.
  EXPECT_EQ(JsonValue::parse(file_text(summary["manifestPath"].get<std::string>()))["files"], summary["files"]);
  const JsonValue& first = summary["files"][0];
  EXPECT_EQ(first["sourceName"], "speech.mp4");
  EXPECT_THAT(file_text(first["textPath"].get<std::string>()),
              StartsWith("TRANSCRIPT GỐC - CLIPMORA\nVideo: speech.mp4\n"));
  EXPECT_EQ(JsonValue::parse(file_text(first["jsonPath"].get<std::string>()))["transcript"],
            exported_analysis["sources"][0]["analysis"]["transcript"]);
  EXPECT_EQ(first["segmentCount"], 2);
  // SRT uses CRLF line ends. The zero-length second segment ends 1 ms after it starts (03,004 to
  // 03,005), and the CRLF inside its text becomes two spaces.
  EXPECT_EQ(file_text(first["srtPath"].get<std::string>()),
            "1\r\n00:00:01,000 --> 00:00:02,500\r\nXin chào\r\n\r\n"
            "2\r\n01:02:03,004 --> 01:02:03,005\r\nhai  ba\r\n\r\n");

  // Opening the folder answers ok with null, and the opener receives exactly the folder's path.
  EXPECT_EQ(call(engine, 5, "open_transcript_directory_command", {{"directory", folder.string()}}).answer,
            (JsonValue{{"ok", nullptr}}));
  EXPECT_THAT(opener.wait_for_arguments(1), ElementsAre(folder.string()));
  // After the last reply, closing input must bring no further lines.
  engine.close_input();
  EXPECT_THAT(engine.read_remaining_lines(), IsEmpty());
}

TEST_F(MediaMethods, AFailureAtTheThirdOfFiveVideosAnswersItsMessage) {
  // Model files that cannot be loaded: the videos without sound need none,
  // the third, with sound, fails.
  fs::create_directories(model_folder());
  // Junk model and detector files. The soundless videos never load them; v3 has sound and does.
  std::ofstream(model_folder() / "ggml-model.bin") << "never loaded";
  std::ofstream(model_folder() / "ggml-silero-v5.1.2.bin") << "not a detector";
  // v3 uses the default clip settings, which carry sound, unlike the other four.
  const std::vector<fs::path> paths = {mute_clip("v1"), mute_clip("v2"), make_test_clip(clips(), "v3"), mute_clip("v4"),
                                       mute_clip("v5")};
  auto engine = start_engine();
  const Reply failed = call(engine, 1, "analyze_project_command", analyze_params(paths));
  ASSERT_TRUE(failed.answer.contains("error")) << failed.answer;
  const std::string message = failed.answer["error"];
  // The detector's load error is what the request answers with.
  EXPECT_THAT(message, StartsWith("Không nạp được bộ phát hiện giọng nói: "));
  // The last event belongs to the third video, index 2, so nothing after the failure was started.
  EXPECT_EQ(failed.events.back()["sourceIndex"], 2);
  // v1 and v2 were cached before the failure; v4 and v5 were never reached.
  EXPECT_EQ(cached_videos().size(), 2u);
  EXPECT_THAT(app_log(), HasSubstr("Tách lời thoại thất bại: Không nạp được bộ phát hiện giọng nói"));

  // Those two cached videos are served again without touching the junk model files.
  const Reply again = call(engine, 2, "analyze_project_command", analyze_params({paths[0], paths[1]}));
  EXPECT_EQ(again.answer["ok"]["sources"][0]["cacheHit"], true);
  EXPECT_EQ(again.answer["ok"]["sources"][1]["cacheHit"], true);

  // A model name of spaces only is refused with its own message, and logged as a failed run.
  EXPECT_EQ(
      call(engine, 3, "analyze_project_command", {{"paths", {paths[0].string()}}, {"config", {{"whisperModel", "  "}}}})
          .answer,
      (JsonValue{{"error", "Tên mô hình nhận diện lời thoại không hợp lệ."}}));
  EXPECT_THAT(app_log(), HasSubstr("Tách lời thoại thất bại: Tên mô hình nhận diện lời thoại không hợp lệ."));
}

// A request naming a project whose folder exists mirrors its progress into
// the project's log, an entry per event, beside the activity entries.
TEST_F(MediaMethods, AProjectsRequestMirrorsItsProgressIntoTheProjectLog) {
  // The model files only need to exist; the soundless clips never load them.
  fs::create_directories(model_folder());
  std::ofstream(model_folder() / "ggml-model.bin") << "not needed without sound";
  std::ofstream(model_folder() / "ggml-silero-v5.1.2.bin") << "not needed without sound";
  const fs::path project = data() / "projects" / "du-an-2";
  // The project folder exists before the run, which is the condition for mirroring into it.
  fs::create_directories(project);
  JsonValue params = analyze_params({mute_clip("a"), mute_clip("b")});
  params["projectId"] = "du-an-2";
  auto engine = start_engine();
  const Reply analysed = call(engine, 1, "analyze_project_command", params);
  ASSERT_TRUE(analysed.answer.contains("ok")) << analysed.answer;

  std::vector<std::string> progress;
  std::ifstream log(project / "nhat-ky.jsonl");
  // Reads the project log line by line and keeps the messages of entries in the progress area.
  for (std::string line; std::getline(log, line);) {
    const JsonValue entry = JsonValue::parse(line);
    if (entry["area"] == "tiến độ") progress.push_back(entry["message"]);
  }
  std::vector<std::string> sent;
  for (const JsonValue& payload : analysed.events) sent.push_back(payload["message"]);
  // The soundless clips send three events each: preparing, recognised, and the video done.
  EXPECT_THAT(sent, ElementsAre("Đang chuẩn bị nhận diện lời thoại 1/2: a.mp4",
                                "1/2 · a.mp4 · Đã nhận diện xong lời thoại.", "Đã hoàn tất lời thoại 1/2 video.",
                                "Đang chuẩn bị nhận diện lời thoại 2/2: b.mp4",
                                "2/2 · b.mp4 · Đã nhận diện xong lời thoại.", "Đã hoàn tất lời thoại 2/2 video."));
  // The mirrored entries match the sent events one for one, in the same order.
  EXPECT_EQ(progress, sent);
  EXPECT_THAT(file_text(project / "nhat-ky.jsonl"), HasSubstr("Bắt đầu tách lời thoại cho 2 video."));
}

// The end of the engine's input cancels a running analysis: it gets no
// reply, its recognition is stopped before it completes, nothing is cached,
// and the engine ends.
TEST_F(MediaMethods, TheEndOfInputStopsAnAnalysisMidRecognitionWithoutWritingIt) {
  const auto silero = shared_silero_model();
  if (!silero) GTEST_SKIP() << "shared test data (" << CLIPMORA_SHARED_TESTDATA << ") is absent: no Silero model";
  // The clip's speech comes from espeak-ng. The test is skipped without it.
  const auto spoken = speak_vietnamese(root_.path(), "noi", "Xin chào các bạn, hôm nay tôi giới thiệu sản phẩm mới.");
  if (!spoken) GTEST_SKIP() << "espeak-ng is not installed";
  fill_speech_model_folder(model_folder(), *silero);
  const fs::path speech = make_test_clip(clips(), "speech", {.sound = ClipSound::speech, .speech_file = *spoken});
  auto engine = start_engine();
  send(engine, 1, "analyze_project_command", analyze_params({speech}));
  // Waits for the event whose message holds that text, so the input is closed only after the run
  // has passed that point.
  ASSERT_TRUE(read_events_until(engine, "Đã nạp mô hình"));
  engine.close_input();
  // Only events may follow the close, and none may be a completion. The request never gets a
  // reply.
  for (const std::string& line : engine.read_remaining_lines()) {
    const JsonValue value = JsonValue::parse(line);
    ASSERT_TRUE(value.contains("event")) << line;
    EXPECT_NE(value["event"]["stage"], "completed") << "the recognition ran to its end: " << line;
  }
  const auto exit = engine.wait_for_exit();
  ASSERT_TRUE(exit);
  // Ending by closed input is a normal exit.
  EXPECT_EQ(exit->exit_code, 0);
  // The stopped run wrote nothing into the cache.
  EXPECT_THAT(cached_videos(), IsEmpty());
}

// The end of the input stops the detection of speech too, which goes
// through half an hour of it: the model is never loaded, nothing is cached,
// and the engine ends.
TEST_F(MediaMethods, TheEndOfInputStopsAnAnalysisWhileItLooksForSpeech) {
  const auto silero = shared_silero_model();
  const auto jfk = shared_jfk_speech();
  if (!silero || !jfk) GTEST_SKIP() << "shared test data (" << CLIPMORA_SHARED_TESTDATA << ") is absent";
  fill_speech_model_folder(model_folder(), *silero);
  fs::create_directories(clips());
  const fs::path clip = clips() / "half-an-hour.mov";
  // Builds a 1800 s clip: a gray 16x16 picture at one frame per second, with the shared speech
  // looped endlessly by -stream_loop -1 and cut at -t 1800. The audio is plain PCM.
  run_test_ffmpeg({"-f", "lavfi", "-i", "color=c=gray:size=16x16:rate=1", "-stream_loop", "-1", "-i", jfk->string(),
                   "-t", "1800", "-c:v", "libx264", "-preset", "ultrafast", "-c:a", "pcm_s16le", clip.string()});
  auto engine = start_engine();
  send(engine, 1, "analyze_project_command", analyze_params({clip}));
  // The close comes once detection of speech has begun.
  ASSERT_TRUE(read_events_until(engine, "Đang tìm các đoạn có giọng nói"));
  engine.close_input();
  // An empty result means the engine did not end in time.
  const auto exit = engine.wait_for_exit();
  ASSERT_TRUE(exit) << "the engine went on";
  EXPECT_EQ(exit->exit_code, 0);
  for (const std::string& line : engine.read_remaining_lines()) {
    const JsonValue value = JsonValue::parse(line);
    ASSERT_TRUE(value.contains("event")) << line;
    // No event may mention the model's loading stage, since detection was stopped before it
    // finished.
    EXPECT_THAT(value["event"]["message"].get<std::string>(), Not(HasSubstr("Đang nạp mô hình")))
        << "the detection ran to its end";
  }
  EXPECT_THAT(cached_videos(), IsEmpty());
}

TEST_F(MediaMethods, TheEndOfInputKillsAnFfmpegThatIsStillDecoding) {
  fs::create_directories(model_folder());
  // Junk model files: the run must be stopped while ffmpeg decodes, long before they would be
  // loaded.
  std::ofstream(model_folder() / "ggml-model.bin") << "never loaded";
  std::ofstream(model_folder() / "ggml-silero-v5.1.2.bin") << "never loaded";
  const fs::path clip = make_test_clip(clips(), "tone");
  const fs::path pid_file = root_ / "ffmpeg.pid";
  const fs::path tools = data() / "tools" / "slow-ffmpeg";
  // The fake ffmpeg writes its own pid and then execs sleep 60. exec keeps the pid, so the pid
  // written is the sleeping process.
  write_fake_tool(tools, "ffmpeg", "echo $$ > '" + pid_file.string() + "'; exec sleep 60");
  fs::create_directories(data() / "tools");
  // The installed-tools record points ffmpeg's binDir at the slow fake, so the analysis starts
  // that fake.
  std::ofstream(data() / "tools" / "installed.json")
      << R"({"tools":{"ffmpeg":{"version":"1","binDir":")" << tools.string() << R"("}}})";

  auto engine = start_engine();
  send(engine, 1, "analyze_project_command", analyze_params({clip}));
  // The pid file exists and is non-empty only once the fake ffmpeg has started.
  eventually([&] { return fs::exists(pid_file) && fs::file_size(pid_file) > 0; });
  int pid = 0;
  std::ifstream(pid_file) >> pid;
  ASSERT_GT(pid, 0);
  engine.close_input();
  // Only events may follow the close; the analysis gets no reply.
  for (const std::string& line : engine.read_remaining_lines()) {
    EXPECT_TRUE(JsonValue::parse(line).contains("event")) << line;
  }
  ASSERT_TRUE(engine.wait_for_exit());
  // The sleeping ffmpeg must have been killed with the engine, well before its 60 s run out.
  EXPECT_TRUE(process_is_gone(pid));
  EXPECT_THAT(cached_videos(), IsEmpty());
}

}  // namespace
}  // namespace clipmora::testing
