// The analysis run over real clips: its checks, events, cache, clock and
// failures. Videos without sound need no recognition, so most cases use them;
// the cases with real speech recognise it with the generated tiny model.

#include "analysis/project_analysis_run.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <mutex>

#include "analysis/analysis_cache.h"
#include "analysis/model_preparation_progress.h"
#include "analysis/source_analysis.h"
#include "support/fake_tools.h"
#include "support/project_fixtures.h"
#include "support/speech_model_folder.h"
#include "support/spoken_test_audio.h"
#include "testing/temp_folder.h"
#include "support/test_update_server.h"
#include "support/test_media.h"
#include "support/tiny_whisper_model.h"
#include "testing/test_paths.h"

namespace clipmora {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::StartsWith;

struct Event {
  std::string stage;
  int percent;
  std::string message;
  std::uint64_t index;
  std::uint64_t count;
  bool operator==(const Event&) const = default;
};

void PrintTo(const Event& event, std::ostream* out) {
  *out << event.stage << " " << event.percent << " [" << event.index << "/" << event.count << "] " << event.message;
}

// An event sink that keeps the AnalysisProgress payloads it is given.
class EventLog {
 public:
  EventSink sink() {
    return EventSink([this](JsonValue payload) {
      Event event{payload["stage"].get<std::string>(), payload["percent"].get<int>(),
                  payload["message"].get<std::string>(), payload["sourceIndex"].get<std::uint64_t>(),
                  payload["sourceCount"].get<std::uint64_t>()};
      std::function<void(const Event&)> watcher;
      {
        std::lock_guard lock(mutex_);
        events_.push_back(event);
        watcher = on_event;
      }
      if (watcher) watcher(event);
    });
  }
  std::vector<Event> take() {
    std::lock_guard lock(mutex_);
    return std::exchange(events_, {});
  }
  std::function<void(const Event&)> on_event;

 private:
  std::mutex mutex_;
  std::vector<Event> events_;
};

TEST(AnalysisConfigCheck, RefusesModelNamesAndLanguagesOutsideTheirForms) {
  const std::string hundred(100, 'm');
  const std::vector<std::pair<AnalysisConfig, bool>> cases = {
      {{"  tiny ", std::nullopt, false}, true},
      {{" " + hundred + " ", "vi", false}, true},
      {{hundred + "m", std::nullopt, false}, false},
      {{" \t", std::nullopt, false}, false},
      {{"", std::nullopt, false}, false},
      {{"tiny", "", false}, true},
      {{"tiny", "vi-Latn", false}, true},
      {{"tiny", "abcdefghijkl", false}, true},
      {{"tiny", "abcdefghijklm", false}, false},
      {{"tiny", "vi_VN", false}, false},
      {{"tiny", "vi ", false}, false},
      {{"tiny", "việt", false}, false},
  };
  for (const auto& [config, passes] : cases) {
    auto checked = check_analysis_config(config);
    if (passes) {
      EXPECT_TRUE(checked) << config.whisper_model << " " << config.language.value_or("-");
      continue;
    }
    ASSERT_FALSE(checked) << config.whisper_model << " " << config.language.value_or("-");
    const bool model_refused = config.language.value_or("vi") == "vi";
    EXPECT_EQ(checked.error(),
              model_refused ? "Tên mô hình nhận diện lời thoại không hợp lệ." : "Mã ngôn ngữ nhận diện không hợp lệ.");
  }
}

TEST(AnalysisProgressShares, EachSourceOwnsAnEqualShareOfTheRun) {
  EventLog log;
  const SourceProgressReporter second_of_four{"clip.mp4", log.sink(), 1, 4};
  report_source_progress(second_of_four, "transcribing", 1, "Đang đọc âm thanh từ video…");
  report_source_progress(second_of_four, "transcribing", 97, "x");
  report_source_progress(second_of_four, "completed", 250, "y");
  forward_transcribing_progress(std::make_shared<const SourceProgressReporter>(second_of_four))(3, "z");
  const SourceProgressReporter alone{"a", log.sink(), 0, 0};
  report_source_progress(alone, "cached", 100, "w");
  EXPECT_THAT(log.take(), ElementsAre(Event{"transcribing", 25, "2/4 · clip.mp4 · Đang đọc âm thanh từ video…", 1, 4},
                                      Event{"transcribing", 49, "2/4 · clip.mp4 · x", 1, 4},
                                      Event{"completed", 50, "2/4 · clip.mp4 · y", 1, 4},
                                      Event{"transcribing", 25, "2/4 · clip.mp4 · z", 1, 4},
                                      Event{"cached", 100, "1/0 · a · w", 0, 0}));
}

TEST(AnalysisProgressShares, ModelPreparationTellsTheInstallersStage) {
  EventLog log;
  const std::vector<std::pair<DownloadProgress, Event>> cases = {
      {{"m", "downloading", 1572864, 3145728, 50},
       {"preparing_model", 50, "Lần đầu dùng test-tiny: đang tải mô hình 2/3 MB…", 0, 3}},
      {{"m", "downloading", 0, 0, 0}, {"preparing_model", 0, "Lần đầu dùng test-tiny: đang tải mô hình 0/0 MB…", 0, 3}},
      {{"m", "verifying", 5, 5, 100}, {"preparing_model", 100, "Đang kiểm tra mô hình vừa tải…", 0, 3}},
      {{"m", "extracting", 5, 5, 100}, {"preparing_model", 100, "Đang giải nén mô hình…", 0, 3}},
      {{"m", "done", 5, 5, 100}, {"preparing_model", 100, "Đã có mô hình test-tiny.", 0, 3}},
  };
  for (const auto& [report, event] : cases) {
    report_model_preparation("test-tiny", log.sink(), 3, report);
    EXPECT_THAT(log.take(), ElementsAre(event));
  }
}

class AnalysisRun : public ::testing::Test {
 protected:
  EngineDirectories directories() const { return testing::directories_under(temp_.path()); }
  fs::path model_folder() const { return temp_ / "data" / "analysis-cache" / "speech-models" / "test-tiny"; }
  fs::path cache_root() const { return temp_ / "data" / "analysis-cache"; }

  // Model files that are never loaded: enough for videos without sound,
  // whose analysis needs no model.
  void place_unused_model_files() {
    fs::create_directories(model_folder());
    std::ofstream(model_folder() / "ggml-model.bin") << "never loaded";
    std::ofstream(model_folder() / "ggml-silero-v5.1.2.bin") << "never loaded";
  }
  fs::path mute_clip(const std::string& name) {
    return testing::make_test_clip(temp_ / "clips", name, {.seconds = 1.0, .sound = testing::ClipSound::none});
  }
  // FFmpeg that fails whenever it is started: a run that succeeds with it ran none.
  void break_ffmpeg() {
    tools_.script("ffmpeg", "echo 'FFmpeg ran' >&2; exit 1");
  }
  Result<ProjectAnalysis> run(const std::vector<fs::path>& clips, AnalysisConfig config,
                                    std::stop_token stop = {}) {
    std::vector<std::string> paths;
    for (const auto& clip : clips) paths.push_back(clip.string());
    return run_project_analysis(directories(), tools_, installer_, paths, config, log_.sink(), stop);
  }
  // Where the analysis of `clip` begins to recognise its first stretch of
  // speech, in seconds (to a tenth), as its progress tells: whisper.cpp reports
  // 0 % of a stretch before it decodes any of it, at the stretch's start, which
  // the voice-activity detector found. The run is stopped there.
  std::optional<double> first_speech_seconds(const fs::path& clip) {
    const std::string decoding = "Đã nhận diện đến ";
    std::optional<double> seconds;
    std::stop_source stop;
    log_.on_event = [&](const Event& event) {
      const std::size_t at = event.message.find(decoding);
      if (at == std::string::npos || seconds) return;
      seconds = std::stod(event.message.substr(at + decoding.size()));
      stop.request_stop();
    };
    auto analysis = run({clip}, {"test-tiny", std::nullopt, false}, stop.get_token());
    log_.on_event = nullptr;
    if (seconds) EXPECT_EQ(analysis.error(), "Đã hủy tách lời.");
    return seconds;
  }
  fs::path cache_file_of(const MediaSource& source, const std::string& model = "test-tiny") const {
    return analysis_cache_file(temp_ / "data", source.id, model);
  }

  testing::TempFolder temp_;
  testing::FakeTools tools_;
  EventLog log_;
  const DeploymentSettings deployment_ = testing::offline_deployment();
  const UpdateClient update_client_{deployment_};
  ComponentInstaller installer_{update_client_};
};

TEST_F(AnalysisRun, AnalysesVideosWithoutSoundThenServesThemFromTheCache) {
  place_unused_model_files();
  const std::vector<fs::path> clips = {mute_clip("a"), mute_clip("b")};
  auto first = run(clips, {"test-tiny", std::nullopt, false});
  ASSERT_TRUE(first) << first.error();
  EXPECT_EQ(first->schema_version, 1u);
  ASSERT_EQ(first->sources.size(), 2u);
  for (const AnalyzedSource& analysed : first->sources) {
    EXPECT_FALSE(analysed.cache_hit);
    EXPECT_EQ(analysed.analysis.transcript, (Transcript{"unknown", 0.0, {}}));
    EXPECT_EQ(analysed.analysis.schema_version, 3u);
    EXPECT_EQ(analysed.analysis.model, "test-tiny");
    EXPECT_EQ(analysed.analysis.source_path, analysed.source.path);
    EXPECT_TRUE(analysed.analysis.transcript_completed);
    EXPECT_TRUE(fs::is_regular_file(cache_file_of(analysed.source)));
  }
  EXPECT_THAT(log_.take(), ElementsAre(Event{"transcribing", 0, "Đang chuẩn bị nhận diện lời thoại 1/2: a.mp4", 0, 2},
                                       Event{"completed", 50, "1/2 · a.mp4 · Đã nhận diện xong lời thoại.", 0, 2},
                                       Event{"completed", 50, "Đã hoàn tất lời thoại 1/2 video.", 0, 2},
                                       Event{"transcribing", 50, "Đang chuẩn bị nhận diện lời thoại 2/2: b.mp4", 1, 2},
                                       Event{"completed", 100, "2/2 · b.mp4 · Đã nhận diện xong lời thoại.", 1, 2},
                                       Event{"completed", 100, "Đã hoàn tất lời thoại 2/2 video.", 1, 2}));

  break_ffmpeg();
  auto second = run(clips, {"test-tiny", "en", false});  // a language change keeps the cached result
  ASSERT_TRUE(second) << second.error();
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_TRUE(second->sources[i].cache_hit);
    EXPECT_EQ(second->sources[i].analysis, first->sources[i].analysis);
  }
  const auto cached = log_.take();
  ASSERT_EQ(cached.size(), 6u);
  EXPECT_EQ(cached[1], (Event{"cached", 50, "1/2 · a.mp4 · Đã dùng lại kết quả lời thoại trong bộ nhớ đệm.", 0, 2}));
}

TEST_F(AnalysisRun, ForceTouchAndModelChangeAnalyseAfresh) {
  place_unused_model_files();
  const fs::path clip = mute_clip("a");
  ASSERT_TRUE(run({clip}, {"test-tiny", "vi", false}));
  auto forced = run({clip}, {"test-tiny", "", true});
  ASSERT_TRUE(forced) << forced.error();
  EXPECT_FALSE(forced->sources[0].cache_hit);
  EXPECT_EQ(forced->sources[0].analysis.transcript.language, "");  // the language given, even empty
  const fs::path cache_file = cache_file_of(forced->sources[0].source);
  EXPECT_EQ(read_cached_analysis(cache_file, forced->sources[0].source, forced->sources[0].analysis.source_fingerprint,
                                 "test-tiny"),
            forced->sources[0].analysis);

  fs::last_write_time(clip, fs::last_write_time(clip) + std::chrono::seconds(5));
  auto touched = run({clip}, {"test-tiny", "", false});
  ASSERT_TRUE(touched) << touched.error();
  EXPECT_FALSE(touched->sources[0].cache_hit);
  EXPECT_NE(touched->sources[0].analysis.source_fingerprint, forced->sources[0].analysis.source_fingerprint);
  EXPECT_TRUE(run({clip}, {"test-tiny", "", false})->sources[0].cache_hit);
}

TEST_F(AnalysisRun, FailsBeforeAnyVideoOnItsOwnChecks) {
  const fs::path clip = mute_clip("a");
  EXPECT_EQ(run({clip}, {"  ", std::nullopt, false}).error(), "Tên mô hình nhận diện lời thoại không hợp lệ.");
  EXPECT_EQ(run({clip}, {"test-tiny", "vi_VN", false}).error(), "Mã ngôn ngữ nhận diện không hợp lệ.");
  EXPECT_EQ(run({temp_ / "none.mp4"}, {"test-tiny", std::nullopt, false}).error(),
            "Không tìm thấy video nguồn: " + (temp_ / "none.mp4").string());
  // A missing model is asked of the update server, which cannot be reached here.
  EXPECT_THAT(run({clip}, {"test-tiny", std::nullopt, false}).error(),
              StartsWith("Không chuẩn bị được mô hình lời thoại test-tiny: Không kết nối được máy chủ: "));
  EXPECT_EQ(run({clip}, {" .. ", std::nullopt, false}).error(),
            "Không chuẩn bị được mô hình lời thoại ..: Tên mô hình lời thoại \"..\" không dùng được.");
  EXPECT_THAT(log_.take(), ElementsAre());
}

TEST_F(AnalysisRun, AFailureAtTheThirdOfFiveVideosKeepsTheFirstTwoCached) {
  place_unused_model_files();  // a detector that cannot be loaded fails the video with sound
  std::vector<fs::path> clips = {mute_clip("v1"), mute_clip("v2"),
                                 testing::make_test_clip(temp_ / "clips", "v3", {.seconds = 1.0}), mute_clip("v4"),
                                 mute_clip("v5")};
  auto analysis = run(clips, {"test-tiny", std::nullopt, false});
  ASSERT_FALSE(analysis);
  EXPECT_THAT(analysis.error(), StartsWith("Không nạp được bộ phát hiện giọng nói: "));
  const auto events = log_.take();
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back(), (Event{"transcribing", 40, "3/5 · v3.mp4 · Đang tìm các đoạn có giọng nói…", 2, 5}));

  break_ffmpeg();
  clips.resize(2);
  auto again = run(clips, {"test-tiny", std::nullopt, false});
  ASSERT_TRUE(again) << again.error();
  EXPECT_TRUE(again->sources[0].cache_hit);
  EXPECT_TRUE(again->sources[1].cache_hit);
  std::size_t cached_videos = 0;
  for (const auto& entry : fs::directory_iterator(cache_root()))
    cached_videos += entry.path().filename() != "speech-models";
  EXPECT_EQ(cached_videos, 2u);
}

TEST_F(AnalysisRun, TheVideoIsExaminedBeforeTheCacheAndTheCacheMustBeWritable) {
  place_unused_model_files();
  const fs::path clip = mute_clip("a");
  auto analysis = run({clip}, {"test-tiny", std::nullopt, false});
  ASSERT_TRUE(analysis) << analysis.error();
  MediaSource gone = analysis->sources[0].source;
  gone.path = (temp_ / "moved.mp4").string();
  gone.name = "moved.mp4";
  EXPECT_EQ(
      analyze_media_source(0, 1, directories(), tools_, gone, {"test-tiny", std::nullopt, false}, log_.sink(), {}).error(),
      "Không đọc được video nguồn: No such file or directory");

  fs::remove_all(cache_root() / gone.id);
  std::ofstream(cache_root() / analysis->sources[0].source.id) << "a file where the video's folder belongs";
  EXPECT_THAT(run({clip}, {"test-tiny", std::nullopt, false}).error(),
              StartsWith("Không tạo được bộ nhớ đệm phân tích: "));
}

// Recognition with the tiny generated model (its words are noise): a run
// cancelled while it decodes writes nothing, a full run caches its result, and
// the next run takes it from the cache without FFmpeg.
TEST_F(AnalysisRun, RecognisesSpeechCachesItAndWritesNothingWhenCancelled) {
  const auto silero = testing::shared_silero_model();
  if (!silero) GTEST_SKIP() << "shared test data (" << CLIPMORA_SHARED_TESTDATA << ") is absent: no Silero model";
  const auto speech =
      testing::speak_vietnamese(temp_.path(), "speech", "Xin chào các bạn, hôm nay tôi giới thiệu sản phẩm mới.");
  if (!speech) GTEST_SKIP() << "espeak-ng is not installed";
  testing::fill_speech_model_folder(model_folder(), *silero);
  const fs::path clip =
      testing::make_test_clip(temp_ / "clips", "noi", {.sound = testing::ClipSound::speech, .speech_file = *speech});
  const AnalysisConfig config{"test-tiny", std::nullopt, false};

  std::stop_source stop;
  log_.on_event = [&](const Event& event) {
    // Sent from inside whisper.cpp as it starts decoding: the decode is aborted.
    if (event.message.find("Đã nhận diện đến") != std::string::npos) stop.request_stop();
  };
  EXPECT_EQ(run({clip}, config, stop.get_token()).error(), "Đã hủy tách lời.");
  log_.on_event = nullptr;
  log_.take();
  std::size_t cache_entries = 0;
  for (const auto& entry : fs::recursive_directory_iterator(cache_root())) {
    cache_entries += entry.path().string().find("speech-models") == std::string::npos;
  }
  EXPECT_EQ(cache_entries, 0u) << "a cancelled run writes no cache folder or file";

  auto fresh = run({clip}, config);
  ASSERT_TRUE(fresh) << fresh.error();
  const AnalyzedSource& analysed = fresh->sources[0];
  EXPECT_FALSE(analysed.cache_hit);
  EXPECT_EQ(analysed.analysis.transcript.language, "vi");
  EXPECT_EQ(analysed.analysis.transcript.language_probability, 1.0);
  const auto events = log_.take();
  ASSERT_GE(events.size(), 6u);
  EXPECT_EQ(events[0], (Event{"transcribing", 0, "Đang chuẩn bị nhận diện lời thoại 1/1: noi.mp4", 0, 1}));
  EXPECT_EQ(events[1], (Event{"transcribing", 1, "1/1 · noi.mp4 · Đang đọc âm thanh từ video…", 0, 1}));
  EXPECT_EQ(events[2], (Event{"transcribing", 3, "1/1 · noi.mp4 · Đang tìm các đoạn có giọng nói…", 0, 1}));
  EXPECT_EQ(events[events.size() - 2], (Event{"completed", 100, "1/1 · noi.mp4 · Đã nhận diện xong lời thoại.", 0, 1}));
  EXPECT_EQ(events.back(), (Event{"completed", 100, "Đã hoàn tất lời thoại 1/1 video.", 0, 1}));

  break_ffmpeg();
  auto cached = run({clip}, config);
  ASSERT_TRUE(cached) << cached.error();
  EXPECT_TRUE(cached->sources[0].cache_hit);
  EXPECT_EQ(cached->sources[0].analysis, analysed.analysis);
}

// A speech model that a user puts into its id's folder by hand is the model
// of the next analysis, without a restart of the engine. Every analysis here
// is forced, so that each one recognises the clip again. An analysis whose
// model is usable is stopped as soon as that model decodes the speech: the
// tiny model's noise takes minutes to decode in full on a busy machine.
class ModelReplacedByHand : public AnalysisRun {
 protected:
  void SetUp() override {
    const auto silero = testing::shared_silero_model();
    if (!silero) GTEST_SKIP() << "shared test data (" << CLIPMORA_SHARED_TESTDATA << ") is absent: no Silero model";
    const auto speech = testing::speak_vietnamese(temp_.path(), "speech", "Xin chào các bạn.");
    if (!speech) GTEST_SKIP() << "espeak-ng is not installed";
    testing::fill_speech_model_folder(model_folder(), *silero);
    clip_ = testing::make_test_clip(temp_ / "clips", "noi",
                                    {.sound = testing::ClipSound::speech, .speech_file = *speech});
  }

  fs::path model_file() const { return model_folder() / "ggml-model.bin"; }
  // Written over the model file, as a copy over an existing file does.
  void write_model(testing::TinyWhisperModelOptions options = {}) {
    testing::write_tiny_whisper_model(model_file(), options);
  }
  // Moved into the model file's name, as a file manager's move does.
  void move_model_in(testing::TinyWhisperModelOptions options = {}) {
    const fs::path elsewhere = temp_ / "downloaded-model.bin";
    testing::write_tiny_whisper_model(elsewhere, options);
    fs::rename(elsewhere, model_file());
  }

  struct Step {
    const char* what;
    std::function<void()> place_model;
    std::string error;  // empty: the model decodes the speech
  };
  void analyse_after_each(const std::vector<Step>& steps) {
    for (const Step& step : steps) {
      SCOPED_TRACE(step.what);
      step.place_model();
      std::stop_source stop;
      bool decoded = false;
      log_.on_event = [&](const Event& event) {
        // Sent from inside whisper.cpp as it decodes: the decode is aborted.
        if (event.message.find("Đã nhận diện đến") == std::string::npos) return;
        decoded = true;
        stop.request_stop();
      };
      const auto analysis = run({clip_}, {"test-tiny", std::nullopt, true}, stop.get_token());
      log_.on_event = nullptr;
      const std::string outcome = analysis ? std::string("analysed in full") : analysis.error();
      if (step.error.empty()) {
        EXPECT_TRUE(decoded) << outcome;
        EXPECT_EQ(outcome, "Đã hủy tách lời.");
      } else {
        EXPECT_FALSE(decoded) << "decoded with the model that was there before";
        EXPECT_EQ(outcome, step.error);
      }
    }
  }

  // A model of another size than "tiny": its alignment heads do not fit.
  static constexpr testing::TinyWhisperModelOptions kOtherSize{.text_layers = 2};
  const std::string unfitting_ = "Không khởi tạo được bộ nhận diện: Failed to create a new whisper context.";
  const std::string damaged_ = "Không nạp được mô hình lời thoại: Failed to create a new whisper context.";
  fs::path clip_;
};

TEST_F(ModelReplacedByHand, AModelThatDidNotFitItsIdIsReplacedByTheRightOne) {
  analyse_after_each({
      {"a model of another size", [&] { write_model(kOtherSize); }, unfitting_},
      {"the right model written over it", [&] { write_model(); }, ""},
  });
}

TEST_F(ModelReplacedByHand, AWorkingModelReplacedByABadFileIsNotUsedAnyMore) {
  analyse_after_each({
      {"the right model", [] {}, ""},
      {"the model cut short in its place",
       [&] { fs::resize_file(model_file(), fs::file_size(model_file()) / 2); }, damaged_},
      {"the right model moved in", [&] { move_model_in(); }, ""},
      {"a model of another size moved in", [&] { move_model_in(kOtherSize); }, unfitting_},
  });
}

// The same speech in a file whose sound track starts after its picture is
// found that much later: the analysis counts time from the file's start, as
// a render's cuts do, not from the sound's first sample.
TEST_F(AnalysisRun, FindsSpeechAtItsTimeInTheFileWhenTheSoundStartsLate) {
  const auto silero = testing::shared_silero_model();
  if (!silero) GTEST_SKIP() << "shared test data (" << CLIPMORA_SHARED_TESTDATA << ") is absent: no Silero model";
  const auto spoken =
      testing::speak_vietnamese(temp_.path(), "speech", "Xin chào các bạn, hôm nay tôi giới thiệu sản phẩm mới.");
  if (!spoken) GTEST_SKIP() << "espeak-ng is not installed";
  testing::fill_speech_model_folder(model_folder(), *silero);
  // Half a second of silence first, so that the detector's margin before the
  // speech fits in the sound track that starts with the file.
  const fs::path speech = temp_ / "speech-later.wav";
  testing::run_test_ffmpeg({"-i", spoken->string(), "-af", "adelay=delays=500:all=1", speech.string()});

  const auto clip = [&](const std::string& name, const std::string& extension, double sound_start) {
    return testing::make_test_clip(temp_ / "clips", name,
                                   {.extension = extension,
                                    .sound = testing::ClipSound::speech,
                                    .speech_file = speech,
                                    .sound_start = sound_start});
  };

  const auto on_time = first_speech_seconds(clip("on-time", "mp4", 0.0));
  ASSERT_TRUE(on_time.has_value()) << "no speech found in the clip whose sound starts with it";
  struct Case {
    std::string extension;
    double sound_start;  // seconds the sound starts after the picture
  };
  const std::vector<Case> cases = {{"mp4", 1.0}, {"mts", 1.0}, {"mkv", 0.25}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.extension + " " + std::to_string(c.sound_start));
    const auto late = first_speech_seconds(clip("late", c.extension, c.sound_start));
    ASSERT_TRUE(late.has_value());
    // Each time is rounded to a tenth of a second; the detector's own jitter
    // (its frames are 32 ms) adds a little.
    EXPECT_NEAR(*late, *on_time + c.sound_start, 0.15) << "the speech begins at " << *on_time << " s with the sound";
  }
}

}  // namespace
}  // namespace clipmora
