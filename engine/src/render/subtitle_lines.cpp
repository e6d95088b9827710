/*
 * Turns each mapped cut's timed words into ASS subtitle events on the output timeline. group_words
 * splits a cut's words into groups, using keyword marks computed over the whole cut. Each group
 * gets a display window running from its first word toward the next group's start. It also gets a
 * balanced line break from second_line_start and its drawn, escaped words. word_spans slices that
 * window into one span per word, and event_text renders the whole group once per span with that
 * span's word tagged as spoken, so the caption stays put while the highlight moves.
 */
#include "render/subtitle_lines.h"

#include <algorithm>
#include <optional>
#include <span>
#include <string_view>

#include "core/utf8_text.h"
#include "render/ass_text.h"
#include "render/render_numbers.h"

namespace clipmora {
namespace {

// A gap of 300 ms or more between the previous word's end and the next word's start begins a new
// group; 299 ms still joins.
constexpr std::uint64_t kMaxPauseInGroupMs = 299;
// A group whose first start to newest word's end would exceed 2600 ms counts as over its limit.
constexpr std::uint64_t kMaxGroupSpanMs = 2600;
// Reaching 9 words counts as over, so an ordinary group holds at most 8; a relaxed addition may
// make it 9.
constexpr std::size_t kOverWords = 9;
// Lengths count characters plus one space between words: 35 or more is over, while a word closing
// a clause or sentence may still join below 43.
constexpr std::size_t kOverCharacters = 35;
constexpr std::size_t kRelaxedCharacters = 43;
// When the next group starts within 500 ms of this group's last word end, the caption stays up
// until then; otherwise it leaves 250 ms after that end.
constexpr std::uint64_t kHoldUntilNextMs = 500;
constexpr std::uint64_t kHoldAfterLastWordMs = 250;
// Captions are stretched to 600 ms where room allows; a window left under 80 ms is dropped.
constexpr std::uint64_t kMinShownMs = 600;
constexpr std::uint64_t kMinEventMs = 80;
// Word spans under 20 ms are not emitted; their time goes to the next span.
constexpr std::uint64_t kMinSpanMs = 20;
// Below 17 (characters plus one per word), a group stays on one line.
constexpr std::size_t kMinTwoLineTotal = 17;
constexpr std::string_view kSpokenTag = "\\1c&H00E1FF&";

bool ends_a_clause(std::string_view text) {
  return text.ends_with(',') || text.ends_with(':') || text.ends_with(';');
}

// The keyword runs of a word list with, per word, whether it continues a
// phrase that started at an earlier word.
struct KeywordMarks {
  std::vector<std::size_t> runs;
  std::vector<bool> continuation;

  bool is_keyword_word(std::size_t k) const { return runs[k] > 0 || continuation[k]; }
};

KeywordMarks mark_keywords(std::span<const TimedWord> words, const std::vector<KeywordPhrase>& phrases) {
  KeywordMarks marks{mark_keyword_runs(words, phrases), std::vector<bool>(words.size(), false)};
  std::size_t covered_until = 0;  // one past the last word of the phrases started so far
  // Example: runs [0,3,0,0,2,0] give continuation [no,no,yes,yes,no,yes]; overlapping phrases
  // extend coverage to the furthest end.
  for (std::size_t k = 0; k < words.size(); ++k) {
    marks.continuation[k] = k < covered_until;
    if (marks.runs[k] >= 2) covered_until = std::max(covered_until, k + marks.runs[k]);
  }
  return marks;
}

struct Group {
  std::size_t first = 0;  // index of its first word in the cut
  std::size_t count = 0;
};

// Gathers the cut's words into caption groups.
std::vector<Group> group_words(const std::vector<TimedWord>& words, const std::vector<std::size_t>& characters,
                               const KeywordMarks& marks) {
  std::vector<Group> groups;
  Group group;
  std::size_t group_characters = 0;
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (group.count == 0) {
      group = {i, 1};
      group_characters = characters[i];
      continue;
    }
    const TimedWord& last = words[group.first + group.count - 1];
    const TimedWord& word = words[i];
    // A long pause, a sentence end, or a clause end once the group has three words always splits,
    // even inside a keyword phrase.
    const bool boundary = saturating_difference(word.start_ms, last.end_ms) > kMaxPauseInGroupMs ||
                          ends_a_sentence(last.text) || (group.count >= 3 && ends_a_clause(last.text));
    // A word starting a multi-word keyword is weighed with its whole phrase; only word i is added
    // now, the rest join as continuations later.
    const std::size_t unit = std::max<std::size_t>(1, marks.runs[i]);
    std::size_t unit_characters = 0;
    for (std::size_t k = i; k < i + unit; ++k) unit_characters += characters[k];
    const std::size_t words_after = group.count + unit;
    // Example: words of 5, 4 and 6 characters plus a 7-character word give 15 + 7 + 3 spaces = 25,
    // under 35.
    const std::size_t length_after = group_characters + unit_characters + (words_after - 1);
    const bool long_span =
        saturating_difference(words[i + unit - 1].end_ms, words[group.first].start_ms) > kMaxGroupSpanMs;
    const bool over = words_after >= kOverWords || long_span || length_after >= kOverCharacters;
    // A word closing a clause or sentence may overrun the limits, so the punctuation ends this
    // caption instead of opening the next.
    const bool relaxed = marks.runs[i] <= 1 && words_after <= kOverWords &&
                         (ends_a_clause(word.text) || ends_a_sentence(word.text)) &&
                         length_after < kRelaxedCharacters;
    // Continuation words never start a group because of a limit, keeping a keyword phrase
    // together.
    if (boundary || (over && !relaxed && !marks.continuation[i])) {
      groups.push_back(group);
      group = {i, 1};
      group_characters = characters[i];
    } else {
      ++group.count;
      group_characters += characters[i];
    }
  }
  if (group.count > 0) groups.push_back(group);
  return groups;
}

struct Span {
  std::size_t word = 0;  // the word spoken during the span, within its group
  std::uint64_t start_ms = 0;
  std::uint64_t end_ms = 0;
};

// The word spans of a group shown from `start` to `end`: each word from the
// cursor to the next word's start; a word shorter than 20 ms falls to the
// following span; the last span reaches the end.
std::vector<Span> word_spans(std::span<const TimedWord> words, std::uint64_t start, std::uint64_t end) {
  std::vector<Span> spans;
  std::uint64_t cursor = start;
  for (std::size_t j = 0; j < words.size(); ++j) {
    // Example: start 1000, end 2000, words at 1000, 1300, 1310: word 0 gets 1000–1300, word 1
    // would get 10 ms and is skipped, word 2 takes 1300–2000.
    const std::uint64_t t = j + 1 == words.size() ? end : std::min(std::max(words[j + 1].start_ms, cursor), end);
    if (t >= cursor + kMinSpanMs) {
      spans.push_back({j, cursor, t});
      cursor = t;
    }
  }
  // If the final word's own span was too short, the span before it is stretched to end.
  if (!spans.empty()) spans.back().end_ms = end;
  return spans;
}

// The word before which the second line starts: the most balanced split that
// does not separate a keyword phrase; none for one line.
std::optional<std::size_t> second_line_start(const std::vector<std::size_t>& characters, const KeywordMarks& marks) {
  std::size_t total = 0;
  // Each word counts one extra for a following space, the last included.
  for (std::size_t c : characters) total += c + 1;
  if (characters.size() < 2 || total < kMinTwoLineTotal) return std::nullopt;
  std::optional<std::size_t> best;
  std::size_t best_imbalance = 0;
  std::size_t prefix = 0;
  // Example: characters [5, 3, 8] give total 19; splitting before word 1 leaves imbalance 7,
  // before word 2 leaves 1, so word 2 starts line two. Ties keep the earlier split.
  for (std::size_t s = 1; s < characters.size(); ++s) {
    prefix += characters[s - 1] + 1;
    if (marks.continuation[s]) continue;
    const std::size_t imbalance = total > 2 * prefix ? total - 2 * prefix : 2 * prefix - total;
    if (!best || imbalance < best_imbalance) {
      best = s;
      best_imbalance = imbalance;
    }
  }
  return best;
}

// The drawn form of every word of a group: upper-cased when a keyword word,
// escaped.
std::vector<std::string> drawn_words(std::span<const TimedWord> words, const KeywordMarks& marks) {
  std::vector<std::string> drawn;
  drawn.reserve(words.size());
  for (std::size_t k = 0; k < words.size(); ++k) {
    drawn.push_back(escape_ass_text(marks.is_keyword_word(k) ? upper_case_text(words[k].text) : words[k].text));
  }
  return drawn;
}

std::string event_text(const std::vector<std::string>& drawn, const KeywordMarks& marks,
                       std::optional<std::size_t> line_break, std::size_t spoken, const std::string& keyword_tag) {
  std::string text;
  for (std::size_t k = 0; k < drawn.size(); ++k) {
    // \N is the ASS forced line break.
    if (k > 0) text.append(line_break == k ? "\\N" : " ");
    std::string tags;
    if (marks.is_keyword_word(k)) tags += keyword_tag;
    if (k == spoken) tags += kSpokenTag;
    if (tags.empty()) {
      text += drawn[k];
    } else {
      text += "{" + tags + "}" + drawn[k] + "{\\r}";
    }
  }
  return text;
}

}  // namespace

std::vector<CaptionEntry> build_subtitle_events(const std::vector<MappedSegment>& segments,
                                                const std::vector<KeywordPhrase>& phrases,
                                                std::uint32_t frame_height) {
  // Keyword outline width is 0.7% of frame height, at least 2; a 1080-pixel frame gives
  // nearest_size(7.56).
  const std::string keyword_tag =
      "\\3c&H2A2AE0&\\bord" + std::to_string(std::max<std::uint32_t>(2, nearest_size(0.007 * frame_height)));
  std::vector<CaptionEntry> entries;
  for (const auto& segment : segments) {
    const auto& words = segment.words;
    const std::uint64_t cut_end = segment.duration_ms;
    std::vector<std::size_t> characters;
    characters.reserve(words.size());
    for (const auto& word : words) characters.push_back(utf8_character_count(word.text));
    const auto groups = group_words(words, characters, mark_keywords(words, phrases));

    for (std::size_t g = 0; g < groups.size(); ++g) {
      const std::span<const TimedWord> group_words_span(words.data() + groups[g].first, groups[g].count);
      const std::uint64_t start = std::min(group_words_span.front().start_ms, cut_end);
      const std::uint64_t next = g + 1 < groups.size() ? std::min(words[groups[g + 1].first].start_ms, cut_end) : cut_end;
      const std::uint64_t last_end = group_words_span.back().end_ms;
      // Example: last word ends at 5000; a next group at 5400 gives end 5400, one at 6000 gives
      // 5250.
      std::uint64_t end = saturating_difference(next, last_end) <= kHoldUntilNextMs ? next : last_end + kHoldAfterLastWordMs;
      end = std::max(end, start + kMinShownMs);
      // The 600 ms minimum yields to the next group and the cut end, so captions never overlap.
      end = std::min({end, next, cut_end});
      if (saturating_difference(end, start) < kMinEventMs) continue;

      // Marks are recomputed on the group alone so indices match positions within it; only whole
      // phrases inside the group match.
      const KeywordMarks marks = mark_keywords(group_words_span, phrases);
      const std::vector<std::size_t> group_characters(characters.begin() + static_cast<std::ptrdiff_t>(groups[g].first),
                                                      characters.begin() +
                                                          static_cast<std::ptrdiff_t>(groups[g].first + groups[g].count));
      const auto line_break = second_line_start(group_characters, marks);
      const auto drawn = drawn_words(group_words_span, marks);
      for (const auto& span : word_spans(group_words_span, start, end)) {
        // output_start_ms moves cut-clock times onto the output timeline.
        entries.push_back({segment.output_start_ms + span.start_ms, segment.output_start_ms + span.end_ms,
                           event_text(drawn, marks, line_break, span.word, keyword_tag)});
      }
    }
  }
  return entries;
}

}  // namespace clipmora
