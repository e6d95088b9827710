// Building the caption file of a render (the work of write_caption_file
// without the file write) for a 3-minute video with 600 spoken words: 60
// sentences of 10 words, every third sentence corrected after recognition,
// six cuts, ten keywords, eight hooks and the end card. The target is well
// under 10 ms per file (real_time).

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "render/caption_file.h"
#include "render/sound_cues.h"

namespace clipmora {
namespace {

// With 60 sentences of 3000 ms the transcript spans 180,000 ms, the same length as the source and
// the cut loop in three_minute_request.
constexpr int kSentences = 60;
constexpr int kWordsPerSentence = 10;
constexpr std::uint64_t kSentenceMs = 3000;

const std::vector<std::string> kVocabulary = {"giá", "chỉ", "chín", "mươi", "nghìn", "thôi", "mua", "ngay",
                                              "hôm", "nay", "áo", "thun", "đẹp", "lắm", "nhé", "mọi",
                                              "người", "ơi", "sốc", "quá"};

// Sentence `number` runs from number * 3000 ms for 2800 ms. Those 2800 ms are split into ten words
// of 280 ms, and each word ends 20 ms before the next starts. For example, number 2 starts at 6000
// and ends at 8800, and its word 3 runs from 6840 to 7100.
TranscriptSegment spoken_sentence(int number) {
  TranscriptSegment sentence;
  sentence.id = static_cast<std::uint64_t>(number);
  sentence.start_ms = static_cast<std::uint64_t>(number) * kSentenceMs;
  sentence.end_ms = sentence.start_ms + kSentenceMs - 200;
  const std::uint64_t word_ms = (kSentenceMs - 200) / kWordsPerSentence;
  for (int i = 0; i < kWordsPerSentence; ++i) {
    // Picks vocabulary index (number * 7 + i * 3) mod 20. For number 1 and word 2 that is 13,
    // which varies the words between sentences.
    const std::string word = kVocabulary[static_cast<std::size_t>(number * 7 + i * 3) % kVocabulary.size()];
    const std::uint64_t start = sentence.start_ms + static_cast<std::uint64_t>(i) * word_ms;
    // The recognised words keep the uncorrected word with a leading space and probability 0.9.
    // Only `text` below receives the corrections.
    sentence.words.push_back({start, start + word_ms - 20, " " + word, 0.9});
    // Every third sentence was corrected: one word replaced, one added.
    std::string written = word;
    // For sentences 0, 3, 6 and so on, the text has word 4 replaced and an extra word after word
    // 7. It then holds 11 words against 10 timed words.
    if (number % 3 == 0 && i == 4) written = "giảm";
    if (number % 3 == 0 && i == 7) written += " luôn";
    if (i + 1 == kWordsPerSentence) written += ".";
    sentence.text += (i == 0 ? "" : " ") + written;
  }
  return sentence;
}

// A 1080 x 1920 render of one 180 s source, with subtitles, hooks and the end card switched on.
RenderRequest three_minute_request() {
  RenderRequest request;
  request.width = 1080;
  request.height = 1920;
  request.plan.schema_version = 1;
  request.plan.sources = {{"video", "/videos/a.mp4", "a.mp4", 180'000, true, 1080, 1920}};
  // Cuts start at 0, 30,000 and so on up to 150,000, each lasting 28,000 ms, which gives six cuts.
  for (std::uint64_t start = 0; start < 180'000; start += 30'000) {
    request.plan.segments.push_back({"video", start, start + 28'000, "giữ"});
  }
  request.plan.keywords = {"giá sốc", "chín mươi nghìn", "áo thun", "mua ngay", "hôm nay",
                           "đẹp lắm", "sốc quá", "mọi người", "giảm", "thôi"};
  request.options.burn_subtitles = true;
  request.options.burn_hooks = true;
  request.options.end_card = true;
  request.end_card = EndCard{"Cửa hàng An", "0909 123 456", "12 Lê Lợi", "Giao nhanh", 3000};
  AnalyzedSource source;
  source.source.id = "video";
  for (int i = 0; i < kSentences; ++i) source.analysis.transcript.segments.push_back(spoken_sentence(i));
  // The analysis holds a single source whose id "video" matches the plan's source, cuts and hooks.
  request.analysis = ProjectAnalysis{1, {source}};
  // The eight hooks cycle through four styles, so each style is used twice. Their third value is i
  // * 20,000 + 5000, which runs from 5000 to 145,000.
  const HookStyle styles[] = {HookStyle::hook, HookStyle::price, HookStyle::old_price, HookStyle::cta};
  for (int i = 0; i < 8; ++i) {
    request.plan.hooks.push_back({"video", 0, static_cast<std::uint64_t>(i) * 20'000 + 5000, "Giá sốc hôm nay chỉ 99k",
                                  styles[i % 4], std::nullopt});
  }
  return request;
}

// Hooks are selected once, before the timed loop, so only build_caption_script is measured. If
// selection fails, the benchmark is skipped with its message.
void BM_BuildCaptionScript(benchmark::State& state) {
  const RenderRequest request = three_minute_request();
  const auto hooks = select_hook_overlays(request);
  if (!hooks) {
    state.SkipWithError(hooks.error().c_str());
    return;
  }
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto script = build_caption_script(request, *hooks);
    // Both an outer failure and an empty inner result (no caption file) skip the benchmark.
    if (!script || !*script) {
      state.SkipWithError("no caption file");
      return;
    }
    bytes = (*script)->size();
    benchmark::DoNotOptimize(bytes);
  }
  // Reports the size of the last built file as the file_bytes counter.
  state.counters["file_bytes"] = static_cast<double>(bytes);
}
// Wall-clock time is used, in milliseconds, to match the real_time target.
BENCHMARK(BM_BuildCaptionScript)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace clipmora
