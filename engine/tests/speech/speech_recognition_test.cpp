/*
 * Runs the speech recognition entry points end to end on real audio. The fixture fills a temporary
 * model folder with the shared Silero detector and a generated tiny Whisper model, reads jfk.wav
 * as 16 kHz mono floats, and calls recognize_speech_on_threads with one thread and a ProgressLog
 * hook. The hook is called inside the recognition call, so each test uses ProgressLog::on_event to
 * set the cancel flag at a chosen progress message. The tests check the transcript's shape through
 * expect_well_formed, the order and percent ranges of progress messages, cancellation at each
 * stage, and the messages returned for damaged model folders. They also check that a changed model
 * file is read again, that each model id uses its own alignment heads, that concurrent runs give
 * the same transcript, and how many threads are chosen for a given processor mask.
 */
#include "speech/speech_recognition.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/utf8_text.h"
#include "support/project_fixtures.h"
#include "support/speech_model_folder.h"
#include "support/spoken_test_audio.h"
#include "testing/temp_folder.h"
#include "support/tiny_whisper_model.h"
#include "support/wav_reader.h"
#include "testing/forked_child.h"
#include "testing/processor_mask.h"
#include "testing/test_paths.h"

namespace clipmora {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::EndsWith;
using ::testing::StartsWith;

constexpr int kTestThreads = 1;
constexpr const char* kFindingSpeech = "Đang tìm các đoạn có giọng nói…";
constexpr const char* kModelLoaded = "Đã nạp mô hình, đang nhận diện lời thoại…";
// Only the prefix is fixed, because the rest of the message varies with the decoded position, so
// tests match it with starts_with.
constexpr const char* kDecodedUpTo = "Đã nhận diện đến ";
constexpr const char* kCancelled = "Đã hủy tách lời.";

struct ProgressEvent {
  // Stored as int rather than the hook's uint8_t, so PrintTo writes the percent as a number
  // instead of as a character.
  int percent;
  std::string message;
  bool operator==(const ProgressEvent&) const = default;
};

// Lets gtest print a failing event as "percent message" instead of as raw bytes.
void PrintTo(const ProgressEvent& event, std::ostream* out) { *out << event.percent << " " << event.message; }

// Collects the run's progress; `on_event` may act on each event (set the cancel flag).
struct ProgressLog {
  std::vector<ProgressEvent> events;
  std::function<void(const ProgressEvent&)> on_event;

  // The lambda captures this, so the ProgressLog must outlive the recognition call. Each event is
  // appended before on_event sees it, so inside on_event events.size() already counts the current
  // event.
  SpeechProgressHook hook() {
    return [this](std::uint8_t percent, const std::string& message) {
      events.push_back({percent, message});
      if (on_event) on_event(events.back());
    };
  }
};

// The file is truncated and written in binary, so an empty string leaves an empty file, as the
// "empty model file" case needs.
void write_bytes(const fs::path& file, const std::string& bytes) {
  std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

// Joins word texts with single spaces and no leading space, e.g. words "Xin" and "chào." give "Xin
// chào.".
std::string joined_word_texts(const TranscriptSegment& sentence) {
  std::string text;
  for (const auto& word : sentence.words) text += (text.empty() ? "" : " ") + word.text;
  return text;
}

// What every transcript of a run must hold, whatever the words are. Times may
// pass the end of the audio by the detector's padding of its last frame.
void expect_well_formed(const Transcript& transcript, std::uint64_t audio_ms) {
  // Allowance past the audio's end for the padding of the detector's last frame.
  constexpr std::uint64_t kLastFrameMs = 50;
  std::uint64_t previous_start = 0;
  for (std::size_t i = 0; i < transcript.segments.size(); ++i) {
    const TranscriptSegment& sentence = transcript.segments[i];
    SCOPED_TRACE("sentence " + std::to_string(i) + ": " + sentence.text);
    // Sentence ids must run 0, 1, 2, … in transcript order.
    EXPECT_EQ(sentence.id, i);
    ASSERT_FALSE(sentence.words.empty());
    EXPECT_EQ(sentence.text, joined_word_texts(sentence));
    EXPECT_TRUE(is_valid_utf8(sentence.text));
    EXPECT_EQ(sentence.start_ms, sentence.words.front().start_ms);
    // Taking the max keeps end_ms at or after start_ms even when the last word ends before the
    // first word starts, which is the rule group_sentences is tested for.
    EXPECT_EQ(sentence.end_ms, std::max(sentence.words.front().start_ms, sentence.words.back().end_ms));
    // Sentence starts never go backwards through the transcript.
    EXPECT_GE(sentence.start_ms, previous_start);
    EXPECT_LE(sentence.end_ms, audio_ms + kLastFrameMs);
    previous_start = sentence.start_ms;
    for (std::size_t w = 0; w < sentence.words.size(); ++w) {
      const TranscriptWord& word = sentence.words[w];
      EXPECT_FALSE(word.text.empty());
      EXPECT_LE(word.start_ms, word.end_ms);
      EXPECT_GE(word.probability, 0.0);
      EXPECT_LE(word.probability, 1.0);
      // Adjacent words touch: each word ends exactly where the next word starts.
      if (w + 1 < sentence.words.size()) EXPECT_EQ(word.end_ms, sentence.words[w + 1].start_ms);
    }
  }
}

// gtest builds a new fixture, and so a new temp_, for each test. SetUp skips the test body when
// the shared detector or jfk.wav is missing.
class SpeechRecognition : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto silero = testing::shared_silero_model();
    const auto jfk = testing::shared_jfk_speech();
    if (!silero || !jfk) {
      GTEST_SKIP() << "shared test data (" << CLIPMORA_SHARED_TESTDATA
                   << ") is absent: no Silero model or jfk.wav to recognise with";
    }
    silero_ = *silero;
    jfk_ = testing::read_wav_16k_mono(*jfk);
    // Later tests read, remove or overwrite ggml-model.bin and ggml-silero-v5.1.2.bin in this
    // folder, so it must be filled before any test body runs.
    testing::fill_speech_model_folder(model_folder(), silero_);
  }

  fs::path model_folder() const { return temp_ / "speech-models" / "test-tiny"; }

  // The first `seconds` of jfk.wav.
  std::vector<float> jfk(double seconds) const {
    // 16000 samples per second, clamped to the recording's length: jfk(3.0) takes 48000 samples,
    // and a longer request takes the whole file.
    const auto count = std::min(jfk_.size(), static_cast<std::size_t>(seconds * 16000));
    return {jfk_.begin(), jfk_.begin() + static_cast<std::ptrdiff_t>(count)};
  }

  // An empty language leaves the choice to the engine; the Vietnamese test gets back "vi" this
  // way.
  Result<Transcript> recognize(std::span<const float> samples, ProgressLog& progress,
                                     const std::atomic<bool>& cancel, std::string_view language = "",
                                     std::string_view model_name = testing::kTinyWhisperModelName) {
    return recognize_speech_on_threads(samples, model_folder(), model_name, language, cancel, progress.hook(),
                                       kTestThreads);
  }

  // Owns the folder that holds every model folder and generated file a test writes.
  testing::TempFolder temp_;
  fs::path silero_;
  std::vector<float> jfk_;
};

TEST_F(SpeechRecognition, EnglishSpeechBecomesTimedSentencesOfWords) {
  ProgressLog progress;
  std::atomic<bool> cancel{false};
  // With the language given as "en", the result reports that language with probability 1.0.
  const auto result = recognize(jfk_, progress, cancel, "en");
  ASSERT_TRUE(result.ok()) << result.error();

  EXPECT_EQ(result->language, "en");
  EXPECT_EQ(result->language_probability, 1.0);
  ASSERT_FALSE(result->segments.empty()) << "the generated model is expected to produce some words for jfk.wav";
  // 16 samples make one millisecond at 16 kHz, so for example 176000 samples give 11000 ms.
  expect_well_formed(*result, jfk_.size() / 16);

  ASSERT_GE(progress.events.size(), 4u);
  // The first three events always come in this order: 3 while looking for speech, 6 while loading
  // the model named after the model id, and 8 once it is loaded.
  EXPECT_THAT(std::vector<ProgressEvent>(progress.events.begin(), progress.events.begin() + 3),
              ElementsAre(ProgressEvent{3, kFindingSpeech}, ProgressEvent{6, "Đang nạp mô hình test-tiny…"},
                          ProgressEvent{8, kModelLoaded}));
  for (std::size_t i = 3; i < progress.events.size(); ++i) {
    const ProgressEvent& event = progress.events[i];
    EXPECT_GE(event.percent, 8) << event.message;
    EXPECT_LE(event.percent, 97) << event.message;
    // After loading, every event stays between 8 and 97 percent and is a decoding report, a chunk
    // report, or the dropped-sentence report that append_chunk_sentences makes in
    // transcript_assembly_test.
    EXPECT_TRUE(event.message.starts_with(kDecodedUpTo) || event.message.starts_with("Khối ") ||
                event.message.starts_with("Bỏ câu nhận diện bịa ở "))
        << event.message;
  }
}

TEST_F(SpeechRecognition, VietnameseSpeechInOneChunkReportsSteadyProgress) {
  const auto wav = testing::speak_vietnamese(temp_.path(), "loi-chao",
                                             "Xin chào các bạn, hôm nay tôi giới thiệu sản phẩm mới của cửa hàng.");
  // The audio is synthesised by external tools, so the test is skipped where they are not
  // installed.
  if (!wav) GTEST_SKIP() << "espeak-ng or ffmpeg is not installed";
  const std::vector<float> samples = testing::read_wav_16k_mono(*wav);
  // Between 2 and 8 seconds, i.e. 32000 to 128000 samples.
  ASSERT_GT(samples.size(), 2u * 16000u);
  ASSERT_LT(samples.size(), 8u * 16000u);  // one chunk, too short to be split again

  ProgressLog progress;
  std::atomic<bool> cancel{false};
  const auto result = recognize(samples, progress, cancel);
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(result->language, "vi");
  expect_well_formed(*result, samples.size() / 16);

  // Starts at 8, the percent of the model-loaded event, so the first decoding report may not fall
  // below it and later ones may not drop.
  int last_percent = 8;
  int decode_events = 0;
  for (const ProgressEvent& event : progress.events) {
    if (!event.message.starts_with(kDecodedUpTo)) continue;
    ++decode_events;
    EXPECT_GE(event.percent, last_percent) << event.message;
    EXPECT_LE(event.percent, 97) << event.message;
    last_percent = event.percent;
  }
  // A single chunk must still report its decoding at least twice.
  EXPECT_GE(decode_events, 2);
}

TEST_F(SpeechRecognition, SilenceNeverLoadsTheModel) {
  // The model file is replaced with garbage, so the run can only succeed if the model is never
  // loaded.
  write_bytes(model_folder() / "ggml-model.bin", "not a model");
  ProgressLog progress;
  std::atomic<bool> cancel{false};
  // Three seconds of zero samples, 48000 in all, in which the detector finds no speech.
  const std::vector<float> silence(3 * 16000, 0.0f);
  const auto result = recognize(silence, progress, cancel, "en");
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(*result, (Transcript{"en", 1.0, {}}));
  // Only the finding-speech event is reported; no load event ever follows.
  EXPECT_THAT(progress.events, ElementsAre(ProgressEvent{3, kFindingSpeech}));
}

// The flag stops the stage that runs: the detection of speech (the model is
// not loaded then) or the decoding.
TEST_F(SpeechRecognition, CancelFlagStopsTheRun) {
  // A null set_on means the flag is set before the run begins; otherwise it is set on the first
  // event that set_on accepts.
  struct Case {
    const char* when;
    std::function<bool(const ProgressEvent&)> set_on;
  };
  const Case cases[] = {
      {"before the run", nullptr},
      {"as the speech is looked for", [](const ProgressEvent& event) { return event.message == kFindingSpeech; }},
      {"while the first chunk decodes",
       [](const ProgressEvent& event) { return event.message.starts_with(kDecodedUpTo); }},
  };
  const std::vector<float> samples = jfk(6.0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.when);
    // Starts as true only for the "before the run" case.
    std::atomic<bool> cancel{c.set_on == nullptr};
    ProgressLog progress;
    std::size_t events_when_set = 0;
    progress.on_event = [&](const ProgressEvent& event) {
      // The !cancel check sets the flag once; the recorded count includes the triggering event,
      // because ProgressLog appends an event before calling on_event.
      if (c.set_on && !cancel && c.set_on(event)) {
        cancel = true;
        events_when_set = progress.events.size();
      }
    };
    const auto result = recognize(samples, progress, cancel);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), kCancelled);
    if (c.set_on) {
      EXPECT_EQ(progress.events.size(), events_when_set) << "no progress after the flag was set";
    } else {
      // A flag set before the run still lets the finding-speech event through, and nothing after
      // it.
      EXPECT_THAT(progress.events, ElementsAre(ProgressEvent{3, kFindingSpeech}));
    }
  }
}

// The decoding threads follow the processors the engine may run on, as
// `taskset` narrows them, up to 8.
TEST(SpeechThreads, AsManyAsTheProcessorsTheEngineMayRunOnAtMostEight) {
  const std::vector<int> processors = testing::allowed_processors();
  ASSERT_FALSE(processors.empty());
  // Sizes 1, 2, 3 and 9 plus every allowed processor; a size larger than the allowed set is
  // skipped, so 9 runs only on machines with at least nine processors.
  for (std::size_t count : {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{9}, processors.size()}) {
    if (count > processors.size()) continue;
    // The processor mask is narrowed in a forked child so the test process keeps its own mask; the
    // thread count comes back as the child's exit status, with 255 meaning the mask could not be
    // narrowed.
    const auto threads = testing::exit_status_in_forked_child([&] {
      const std::vector<int> first(processors.begin(), processors.begin() + static_cast<std::ptrdiff_t>(count));
      if (!testing::run_only_on(first)) return 255;
      return speech_thread_count();
    });
    // No value means the child gave no exit status.
    ASSERT_TRUE(threads.has_value()) << count << " processors";
    // The count is capped at 8: three processors give 3 threads, nine give 8.
    EXPECT_EQ(*threads, static_cast<int>(std::min<std::size_t>(count, 8))) << count << " processors";
  }
}

TEST_F(SpeechRecognition, BrokenModelFoldersFailWithTheirMessage) {
  // The intact model bytes, kept to build the copy with a wrong magic.
  const std::string model = testing::file_text(model_folder() / "ggml-model.bin");
  struct Case {
    const char* name;
    std::function<void(const fs::path& folder)> damage;
    std::string model_name;
    std::string error_start;
    std::string error_end;
  };
  // The message expected whenever the model file cannot be loaded.
  const std::string model_failure = "Không nạp được mô hình lời thoại: Failed to create a new whisper context.";
  const Case cases[] = {
      {"detector missing", [](const fs::path& folder) { fs::remove(folder / "ggml-silero-v5.1.2.bin"); }, "test-tiny",
       "Không nạp được bộ phát hiện giọng nói: Whisper returned a null pointer.", ""},
      {"detector not a model",
       [](const fs::path& folder) { write_bytes(folder / "ggml-silero-v5.1.2.bin", std::string(4096, 'x')); },
       "test-tiny", "Không nạp được bộ phát hiện giọng nói: Whisper returned a null pointer.", ""},
      {"model missing", [](const fs::path& folder) { fs::remove(folder / "ggml-model.bin"); }, "test-tiny",
       model_failure, ""},
      {"model with a wrong magic",
       [&](const fs::path& folder) { write_bytes(folder / "ggml-model.bin", "GGUF" + model.substr(4)); }, "test-tiny",
       model_failure, ""},
      {"empty model file", [](const fs::path& folder) { write_bytes(folder / "ggml-model.bin", ""); }, "test-tiny",
       model_failure, ""},
      {"model name choosing another alignment preset", [](const fs::path&) {}, "test-large",
       "Không khởi tạo được bộ nhận diện: Failed to create a new whisper context.", ""},
      {"vocabulary without the space token",
       [](const fs::path& folder) {
         // This model loads, but decoding fails; the message carries the time in seconds between
         // its fixed start and end.
         testing::write_tiny_whisper_model(folder / "ggml-model.bin", {.with_space_token = false});
       },
       "test-tiny", "Nhận diện lời thoại thất bại ở ",
       " giây: Generic whisper error. Varies depending on the function. Error code: -1000"},
  };
  const std::vector<float> samples = jfk(5.0);
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A folder of its own for each case: the process-wide model cache knows the others.
    const fs::path folder = temp_ / ("case-" + std::to_string(index++));
    testing::fill_speech_model_folder(folder, silero_);
    c.damage(folder);
    ProgressLog progress;
    std::atomic<bool> cancel{false};
    const auto result =
        recognize_speech_on_threads(samples, folder, c.model_name, "", cancel, progress.hook(), kTestThreads);
    ASSERT_FALSE(result.ok());
    EXPECT_THAT(result.error(), StartsWith(c.error_start));
    // An empty error_end means the message must both start and end with error_start.
    EXPECT_THAT(result.error(), EndsWith(c.error_end.empty() ? c.error_start : c.error_end));
  }
}

TEST_F(SpeechRecognition, DetectorPathThatIsNotUnicodeIsRefused) {
  // The trailing \xFF byte is not valid UTF-8, so the detector's path cannot be passed on as
  // Unicode text.
  const fs::path folder = temp_ / "mô-hình-\xFF";
  testing::fill_speech_model_folder(folder, silero_);
  ProgressLog progress;
  std::atomic<bool> cancel{false};
  const auto samples = jfk(2.0);
  const auto result =
      recognize_speech_on_threads(samples, folder, "test-tiny", "", cancel, progress.hook(), kTestThreads);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "Đường dẫn bộ phát hiện giọng nói có ký tự không hỗ trợ.");
}

TEST_F(SpeechRecognition, TheModelIsReadAgainWhenItsFileChanges) {
  // With the cancel flag set as the model loads, a run stops before its first
  // decode, right after loading it: what it fails with shows whether the model
  // was read.
  const std::vector<float> samples = jfk(3.0);
  // Returns either kCancelled, meaning the model file loaded and the run stopped at the flag, or
  // the load failure message, meaning the file was read and found broken.
  const auto run = [&](const fs::path& folder) {
    ProgressLog progress;
    std::atomic<bool> cancelled{false};
    progress.on_event = [&](const ProgressEvent& event) {
      // Percent 6 is the model-loading event, so the flag is set before the first decode.
      if (event.percent == 6) cancelled = true;
    };
    const auto result =
        recognize_speech_on_threads(samples, folder, "test-tiny", "", cancelled, progress.hook(), kTestThreads);
    EXPECT_THAT(progress.events, ::testing::Contains(ProgressEvent{6, "Đang nạp mô hình test-tiny…"}));
    // A successful run is mapped to a fixed string only so it can be compared with the error
    // messages.
    return result.ok() ? std::string("thành công") : result.error();
  };
  const std::string load_failure = "Không nạp được mô hình lời thoại: Failed to create a new whisper context.";
  const fs::path model_file = model_folder() / "ggml-model.bin";
  const std::string model = testing::file_text(model_file);

  EXPECT_EQ(run(model_folder()), kCancelled);
  // The file rewritten in its place is read again, broken and then mended.
  write_bytes(model_file, "not a model");
  // The same path with new contents must be read again rather than served from the cache.
  EXPECT_EQ(run(model_folder()), load_failure);
  write_bytes(model_file, model);
  EXPECT_EQ(run(model_folder()), kCancelled);

  // Another file replaces the cached model.
  const fs::path other = temp_ / "other";
  testing::fill_speech_model_folder(other, silero_);
  write_bytes(other / "ggml-model.bin", "not a model either");
  // A broken model in another folder is read and fails; switching back to the first folder must
  // then load its intact file again.
  EXPECT_EQ(run(other), load_failure);
  EXPECT_EQ(run(model_folder()), kCancelled);
}

// Ids that name one model folder with other alignment heads: "x tiny"
// chooses heads this tiny model lacks and cannot be recognised with, also
// after "x/tiny", whose heads it has, loaded the same file.
TEST_F(SpeechRecognition, EachModelIdIsRecognisedWithItsOwnAlignmentHeads) {
  // With the cancel flag set as the model loads, a run that could decode
  // stops before its first decode, right after making its recognizer.
  const std::vector<float> samples = jfk(3.0);
  // Same staging as in the reload test: kCancelled means a recognizer was made; any other message
  // is the failure from making it.
  const auto run = [&](std::string_view id) {
    ProgressLog progress;
    std::atomic<bool> cancelled{false};
    progress.on_event = [&](const ProgressEvent& event) {
      if (event.percent == 6) cancelled = true;
    };
    const auto result = recognize_speech_on_threads(samples, model_folder(), id, "", cancelled, progress.hook(),
                                                    kTestThreads);
    return result.ok() ? std::string("thành công") : result.error();
  };
  const std::string no_recognizer = "Không khởi tạo được bộ nhận diện: Failed to create a new whisper context.";
  // Alternating the two ids shows that neither outcome is kept from the other id's earlier run on
  // the same folder.
  EXPECT_EQ(run("x tiny"), no_recognizer);
  EXPECT_EQ(run("x/tiny"), kCancelled);
  EXPECT_EQ(run("x tiny"), no_recognizer);
  EXPECT_EQ(run("x/tiny"), kCancelled);
}

TEST_F(SpeechRecognition, ConcurrentRunsShareTheModelAndGiveTheSameTranscript) {
  const std::vector<float> samples = jfk(3.0);
  std::atomic<bool> cancel{false};
  // Each slot starts as a failure, so a thread that never stored its result fails the ASSERTs
  // below.
  std::vector<Result<Transcript>> results(2, fail("chưa chạy"));
  std::vector<std::thread> runs;
  for (std::size_t i = 0; i < results.size(); ++i) {
    // Each thread writes only its own slot and shares the samples and the never-set cancel flag.
    runs.emplace_back([&, i] {
      results[i] = recognize_speech_on_threads(
          samples, model_folder(), testing::kTinyWhisperModelName, "", cancel, [](std::uint8_t, const std::string&) {},
          1);
    });
  }
  for (auto& run : runs) run.join();
  ASSERT_TRUE(results[0].ok()) << results[0].error();
  ASSERT_TRUE(results[1].ok()) << results[1].error();
  // Both runs, sharing the cached model, must yield identical transcripts.
  EXPECT_EQ(*results[0], *results[1]);
}

TEST(SpeechRecognitionWithoutSamples, GivesAnEmptyTranscriptWithoutProgress) {
  for (const auto& [language, expected] : {std::pair{"", "vi"}, std::pair{"en", "en"}}) {
    std::vector<ProgressEvent> events;
    std::atomic<bool> cancel{false};
    // With no samples the run succeeds even though the model folder does not exist.
    const auto result = recognize_speech({}, "/nonexistent/speech-models/x", "x", language, cancel,
                                         [&](std::uint8_t p, const std::string& m) {
                                           events.push_back({p, m});
                                         });
    ASSERT_TRUE(result.ok()) << result.error();
    // An empty language gives "vi", a given language is kept, and the probability is 1.0 in both
    // cases.
    EXPECT_EQ(*result, (Transcript{expected, 1.0, {}}));
    EXPECT_TRUE(events.empty());
  }
}

// Both named files must resolve to regular files: links to regular files count, while a folder or
// a dangling link does not.
TEST(SpeechModelFiles, BothFilesMustBeRegularFiles) {
  testing::TempFolder temp;
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> make;
    bool present;
  };
  const auto file = [](const fs::path& path) { write_bytes(path, "x"); };
  const Case cases[] = {
      {"both files",
       [&](const fs::path& f) {
         file(f / "ggml-model.bin");
         file(f / "ggml-silero-v5.1.2.bin");
       },
       true},
      {"model only", [&](const fs::path& f) { file(f / "ggml-model.bin"); }, false},
      {"detector only", [&](const fs::path& f) { file(f / "ggml-silero-v5.1.2.bin"); }, false},
      {"model is a folder",
       [&](const fs::path& f) {
         fs::create_directory(f / "ggml-model.bin");
         file(f / "ggml-silero-v5.1.2.bin");
       },
       false},
      {"links to files",
       [&](const fs::path& f) {
         file(f / "real-model");
         file(f / "real-detector");
         fs::create_symlink(f / "real-model", f / "ggml-model.bin");
         fs::create_symlink(f / "real-detector", f / "ggml-silero-v5.1.2.bin");
       },
       true},
      {"dangling link",
       [&](const fs::path& f) {
         file(f / "ggml-model.bin");
         fs::create_symlink(f / "gone", f / "ggml-silero-v5.1.2.bin");
       },
       false},
  };
  int index = 0;
  for (const Case& c : cases) {
    const fs::path folder = temp / std::to_string(index++);
    fs::create_directory(folder);
    c.make(folder);
    EXPECT_EQ(speech_model_files_present(folder), c.present) << c.name;
  }
  // A folder that does not exist has no model files.
  EXPECT_FALSE(speech_model_files_present(temp / "missing"));
}

}  // namespace
}  // namespace clipmora
