#include "render/output_timeline.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "core/utf8_text.h"
#include "render/render_numbers.h"
#include "speech/word_edge_trimming.h"

namespace clipmora {
namespace {

using WordLists = std::unordered_map<std::string, std::vector<TimedWord>>;

constexpr std::uint32_t kDefaultFrameRate = 30;

constexpr std::array<std::string_view, 10> kFillerWords = {"ơ", "hm", "à", "ờ", "ưm", "hmm", "ừ", "ờm", "ừm", "hừm"};

bool is_filler(const std::string& key) {
  return std::find(kFillerWords.begin(), kFillerWords.end(), key) != kFillerWords.end();
}

// The words without fillers. The first word goes when it is a filler; a later
// one too, except "à", which goes only after a pause of 150 ms or more since
// the word just before it (kept or not).
std::vector<TimedWord> without_fillers(std::vector<TimedWord> words) {
  std::vector<TimedWord> kept;
  kept.reserve(words.size());
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string key = trim_word_edges(words[i].text);
    bool remove = is_filler(key);
    if (remove && i > 0 && key == "à") remove = saturating_difference(words[i].start_ms, words[i - 1].end_ms) > 149;
    if (!remove) kept.push_back(std::move(words[i]));
  }
  return kept;
}

// The caption words of every analysed source that the plan uses, by source
// id; a later source with the same id replaces an earlier one.
WordLists word_lists_of_used_sources(const RenderRequest& request) {
  std::unordered_set<std::string_view> used;
  for (const auto& segment : request.plan.segments) used.insert(segment.source_id);
  WordLists lists;
  for (const auto& analysed : request.analysis->sources) {
    if (!used.contains(analysed.source.id)) continue;
    std::vector<TimedWord> words;
    for (const auto& sentence : analysed.analysis.transcript.segments) {
      auto timed = timed_words_of_segment(sentence);
      if (!timed) continue;
      words.insert(words.end(), std::make_move_iterator(timed->begin()), std::make_move_iterator(timed->end()));
    }
    lists.insert_or_assign(analysed.source.id, without_fillers(std::move(words)));
  }
  return lists;
}

// `frames` at `frame_rate` in milliseconds: the nearest, halves up.
std::uint64_t frames_to_ms(std::uint64_t frames, std::uint32_t frame_rate) {
  return frames / frame_rate * 1000 + (frames % frame_rate * 2000 + frame_rate) / (2 * std::uint64_t{frame_rate});
}

}  // namespace

std::uint32_t output_frame_rate(const RenderRequest& request) {
  if (request.fps) return *request.fps;
  if (!request.analysis || request.plan.segments.empty()) return kDefaultFrameRate;
  const std::string& first_source = request.plan.segments.front().source_id;
  for (const AnalyzedSource& analysed : request.analysis->sources) {
    if (analysed.source.id != first_source) continue;
    const double rounded = std::round(analysed.source.frame_rate);  // halves away from zero
    if (!(rounded >= 1) || rounded >= kDefaultFrameRate) return kDefaultFrameRate;
    return static_cast<std::uint32_t>(rounded);
  }
  return kDefaultFrameRate;
}

std::uint64_t cut_frame_count(std::uint64_t cut_ms, std::uint32_t frame_rate) {
  // cut_ms x frame_rate / 1000 to the nearest, without overflowing the product.
  const std::uint64_t frames = cut_ms / 1000 * frame_rate + (cut_ms % 1000 * frame_rate + 500) / 1000;
  return std::max<std::uint64_t>(frames, 1);
}

std::vector<PlacedCut> place_cuts(const RenderRequest& request) {
  const std::uint32_t rate = std::max<std::uint32_t>(output_frame_rate(request), 1);
  std::vector<PlacedCut> cuts;
  cuts.reserve(request.plan.segments.size());
  std::uint64_t frames_before = 0;
  for (const auto& segment : request.plan.segments) {
    PlacedCut cut;
    cut.frames = cut_frame_count(saturating_difference(segment.end_ms, segment.start_ms), rate);
    cut.output_start_ms = frames_to_ms(frames_before, rate);
    frames_before += cut.frames;
    cut.duration_ms = frames_to_ms(frames_before, rate) - cut.output_start_ms;
    cuts.push_back(cut);
  }
  return cuts;
}

std::uint64_t total_cut_ms(const RenderRequest& request) {
  const auto cuts = place_cuts(request);
  return cuts.empty() ? 0 : cuts.back().output_start_ms + cuts.back().duration_ms;
}

std::optional<std::vector<TimedWord>> timed_words_of_segment(const TranscriptSegment& segment) {
  const std::size_t visible = count_non_space_chars({segment.text});
  const std::uint64_t duration = std::max<std::uint64_t>(saturating_difference(segment.end_ms, segment.start_ms), 1);
  // visible x 1000 > duration x 40, that is visible > duration / 25, exactly
  // and without the overflow of either product.
  if (visible > duration / 25) return std::nullopt;
  return assign_word_times(segment);
}

std::optional<std::vector<MappedSegment>> map_segments_to_output(const RenderRequest& request) {
  if (!request.analysis) return std::nullopt;
  const WordLists lists = word_lists_of_used_sources(request);
  const auto cuts = place_cuts(request);
  std::vector<MappedSegment> mapped;
  mapped.reserve(request.plan.segments.size());
  for (std::size_t index = 0; index < cuts.size(); ++index) {
    const EditSegment& segment = request.plan.segments[index];
    MappedSegment out;
    out.output_start_ms = cuts[index].output_start_ms;
    out.duration_ms = cuts[index].duration_ms;
    if (auto list = lists.find(segment.source_id); list != lists.end()) {
      for (const auto& word : list->second) {
        if (word.start_ms < segment.start_ms || word.start_ms >= segment.end_ms) continue;
        out.words.push_back({word.text, word.start_ms - segment.start_ms,
                             std::min(word.end_ms, segment.end_ms) - segment.start_ms});
      }
    }
    mapped.push_back(std::move(out));
  }
  return mapped;
}

}  // namespace clipmora
