#include "render/word_timing.h"

#include <algorithm>

#include "core/utf8_text.h"
#include "speech/word_edge_trimming.h"

namespace clipmora {
namespace {

// The alignment table of a sentence holds (written words + 1) x (recognised
// pieces + 1) cells. Real sentences need a few hundred; a sentence beyond this
// budget (a request can carry any text) is not aligned and its words are
// spread evenly over the sentence instead, so memory stays bounded.
constexpr std::size_t kMaxAlignmentCells = 4'000'000;

struct Piece {
  std::string key;
  std::uint64_t start_ms = 0;
  std::uint64_t end_ms = 0;
};

struct WordTime {
  bool timed = false;
  std::uint64_t start_ms = 0;
  std::uint64_t end_ms = 0;
};

// The recognised words cut into their white-space pieces, each piece an even
// share of its word's time (the last takes the remainder), keeping only the
// pieces inside the sentence.
std::vector<Piece> recognised_pieces(const TranscriptSegment& segment) {
  std::vector<Piece> pieces;
  for (const auto& word : segment.words) {
    const auto parts = split_at_white_space(word.text);
    if (parts.empty() || word.end_ms < word.start_ms) continue;
    const std::uint64_t step = (word.end_ms - word.start_ms) / parts.size();
    for (std::size_t j = 0; j < parts.size(); ++j) {
      const std::uint64_t start = word.start_ms + j * step;
      const std::uint64_t end = j + 1 == parts.size() ? word.end_ms : word.start_ms + (j + 1) * step;
      if (start < segment.start_ms || end > segment.end_ms) continue;
      pieces.push_back({trim_word_edges(parts[j]), start, end});
    }
  }
  return pieces;
}

// Word-level edit distance between the written words and the pieces; each
// written word on a diagonal step of the trace-back (a match or a
// substitution) takes its piece's times.
void align_to_pieces(const std::vector<std::string>& keys, const std::vector<Piece>& pieces,
                     std::vector<WordTime>& times) {
  const std::size_t n = keys.size();
  const std::size_t m = pieces.size();
  if (m == 0 || (n + 1) > kMaxAlignmentCells / (m + 1)) return;
  const std::size_t width = m + 1;
  std::vector<std::uint32_t> d((n + 1) * width);
  const auto cell = [&](std::size_t i, std::size_t j) -> std::uint32_t& { return d[i * width + j]; };
  const auto cost = [&](std::size_t i, std::size_t j) -> std::uint32_t { return keys[i - 1] == pieces[j - 1].key ? 0 : 1; };
  for (std::size_t i = 0; i <= n; ++i) cell(i, 0) = static_cast<std::uint32_t>(i);
  for (std::size_t j = 0; j <= m; ++j) cell(0, j) = static_cast<std::uint32_t>(j);
  for (std::size_t i = 1; i <= n; ++i) {
    for (std::size_t j = 1; j <= m; ++j) {
      cell(i, j) = std::min({cell(i - 1, j) + 1, cell(i, j - 1) + 1, cell(i - 1, j - 1) + cost(i, j)});
    }
  }
  std::size_t i = n;
  std::size_t j = m;
  while (i > 0 && j > 0) {
    if (cell(i, j) == cell(i - 1, j - 1) + cost(i, j)) {
      times[i - 1] = {true, pieces[j - 1].start_ms, pieces[j - 1].end_ms};
      --i;
      --j;
    } else if (cell(i, j) == cell(i - 1, j) + 1) {
      --i;
    } else {
      --j;
    }
  }
}

// Every run of untimed words shares the gap between the word before it (or
// the sentence's start) and the word after it (or the sentence's end).
void spread_untimed_runs(const TranscriptSegment& segment, std::vector<WordTime>& times) {
  const std::size_t n = times.size();
  for (std::size_t l = 0; l < n;) {
    if (times[l].timed) {
      ++l;
      continue;
    }
    std::size_t v = l;
    while (v < n && !times[v].timed) ++v;
    const std::uint64_t left = l > 0 ? times[l - 1].end_ms : segment.start_ms;
    const std::uint64_t right = v < n ? times[v].start_ms : segment.end_ms;
    const std::uint64_t step = right < left ? 0 : (right - left) / (v - l);
    for (std::size_t k = 0; k < v - l; ++k) times[l + k] = {true, left + k * step, left + (k + 1) * step};
    l = v;
  }
}

}  // namespace

bool ends_a_sentence(std::string_view word) {
  for (std::string_view end : {".", "?", "!", "\xE2\x80\xA6"}) {
    if (word.ends_with(end)) return true;
  }
  return false;
}

std::vector<TimedWord> assign_word_times(const TranscriptSegment& segment) {
  const auto written = split_at_white_space(segment.text);
  if (written.empty() || segment.end_ms <= segment.start_ms) return {};

  std::vector<std::string> keys;
  keys.reserve(written.size());
  for (auto word : written) keys.push_back(trim_word_edges(word));
  std::vector<WordTime> times(written.size());
  align_to_pieces(keys, recognised_pieces(segment), times);
  spread_untimed_runs(segment, times);

  std::vector<TimedWord> words;
  words.reserve(written.size());
  std::uint64_t lower = segment.start_ms;
  for (std::size_t i = 0; i < written.size(); ++i) {
    const std::uint64_t start = std::min(segment.end_ms, std::max(times[i].start_ms, lower));
    const std::uint64_t end = std::min(segment.end_ms, std::max(times[i].end_ms, start));
    words.push_back({std::string(written[i]), start, end});
    lower = start;
  }
  return words;
}

std::optional<KeywordPhrase> caption_word_key(std::string_view keyword) {
  const auto parts = split_at_white_space(keyword);
  if (parts.empty()) return std::nullopt;
  KeywordPhrase phrase;
  phrase.reserve(parts.size());
  for (auto part : parts) {
    phrase.push_back(trim_word_edges(part));
    if (phrase.back().empty()) return std::nullopt;
  }
  return phrase;
}

std::vector<std::size_t> mark_keyword_runs(std::span<const TimedWord> words, const std::vector<KeywordPhrase>& phrases) {
  std::vector<std::size_t> counts(words.size(), 0);
  if (phrases.empty()) return counts;
  std::vector<std::string> keys;
  keys.reserve(words.size());
  for (const auto& word : words) keys.push_back(trim_word_edges(word.text));
  for (const auto& phrase : phrases) {
    const std::size_t length = phrase.size();
    if (length > keys.size()) continue;
    for (std::size_t i = 0; i + length <= keys.size(); ++i) {
      if (std::equal(phrase.begin(), phrase.end(), keys.begin() + static_cast<std::ptrdiff_t>(i))) {
        counts[i] = std::max(counts[i], length);
      }
    }
  }
  return counts;
}

}  // namespace clipmora
