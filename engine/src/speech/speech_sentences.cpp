/*
 * Groups timed words into transcript sentences. group_sentences first splits at sentence-ending
 * punctuation, then split_long_sentence recursively cuts any group with too many words for its
 * duration at the best pause, and sentence_of builds each segment's text and times.
 * is_spoken_too_fast flags text said faster than 40 non-space characters per second.
 */
#include "speech/speech_sentences.h"

#include <algorithm>
#include <string>

#include "core/utf8_text.h"

namespace clipmora {
namespace {

constexpr std::uint64_t kShortSentenceMs = 6000;
constexpr std::size_t kMaxWordsInShortSentence = 16;
constexpr std::size_t kMaxWordsInLongSentence = 5;
constexpr std::size_t kMinWordsPerSide = 3;
constexpr std::uint64_t kPunctuationBonus = 1000;

bool ends_with_any(std::string_view text, std::string_view endings) {
  return !text.empty() && endings.find(text.back()) != std::string_view::npos;
}

std::uint64_t saturating_difference(std::uint64_t later, std::uint64_t earlier) {
  return later > earlier ? later - earlier : 0;
}

std::uint64_t saturating_sum(std::uint64_t a, std::uint64_t b) { return a > UINT64_MAX - b ? UINT64_MAX : a + b; }

// Index of the word after which a too-long group is cut.
std::size_t cut_after(const std::vector<TranscriptWord>& words) {
  const std::size_t w = words.size();
  if (w == 6) return 2;
  std::size_t best = 2;
  std::uint64_t best_score = 0;
  // Cutting after index i leaves i + 1 and w - i - 1 words, so i runs from 2 to w - 4 and each
  // side keeps at least three words.
  for (std::size_t i = 2; i + 3 < w; ++i) {
    // The score is the gap between word starts, plus 1000 after punctuation; because of >=, a
    // later candidate wins a tie.
    std::uint64_t score = saturating_difference(words[i + 1].start_ms, words[i].start_ms);
    if (ends_with_any(words[i].text, ".,!?:;")) score = saturating_sum(score, kPunctuationBonus);
    if (i == 2 || score >= best_score) {
      best = i;
      best_score = score;
    }
  }
  return best;
}

TranscriptSegment sentence_of(std::vector<TranscriptWord> words) {
  TranscriptSegment sentence;
  for (const TranscriptWord& word : words) {
    if (!sentence.text.empty()) sentence.text += ' ';
    sentence.text += word.text;
  }
  sentence.start_ms = words.front().start_ms;
  // The end never precedes the start, even when the last word ends before the first begins.
  sentence.end_ms = std::max(words.front().start_ms, words.back().end_ms);
  sentence.words = std::move(words);
  return sentence;
}

}  // namespace

std::vector<std::vector<TranscriptWord>> split_long_sentence(const std::vector<TranscriptWord>& words) {
  const std::size_t w = words.size();
  const std::uint64_t span = w == 0 ? 0 : saturating_difference(words.back().end_ms, words.front().start_ms);
  // Example: 12 words over 8 s exceed the 5 allowed past 6 s, so they are cut; 12 words within 6 s
  // are kept whole.
  const bool too_long = span <= kShortSentenceMs ? w > kMaxWordsInShortSentence : w > kMaxWordsInLongSentence;
  if (!too_long) return {words};

  const auto cut = static_cast<std::ptrdiff_t>(cut_after(words)) + 1;
  std::vector<std::vector<TranscriptWord>> groups = split_long_sentence({words.begin(), words.begin() + cut});
  for (auto& group : split_long_sentence({words.begin() + cut, words.end()})) groups.push_back(std::move(group));
  return groups;
}

std::vector<TranscriptSegment> group_sentences(const std::vector<TranscriptWord>& words) {
  std::vector<std::vector<TranscriptWord>> groups;
  std::vector<TranscriptWord> current;
  for (std::size_t i = 0; i < words.size(); ++i) {
    current.push_back(words[i]);
    const std::size_t following = words.size() - i - 1;
    // Example: "A. b c. d e." is cut only after "c.", because "A." would be a one-word group and
    // "e." has fewer than two words after it.
    if (ends_with_any(words[i].text, ".?!") && current.size() >= 2 && following >= 2) {
      groups.push_back(std::move(current));
      current.clear();
    }
  }
  if (!current.empty()) groups.push_back(std::move(current));

  std::vector<TranscriptSegment> sentences;
  for (const auto& group : groups) {
    for (auto& part : split_long_sentence(group)) sentences.push_back(sentence_of(std::move(part)));
  }
  return sentences;
}

bool is_spoken_too_fast(std::string_view text, std::uint64_t start_ms, std::uint64_t end_ms) {
  const std::uint64_t chars = count_non_space_chars({text});
  const std::uint64_t duration = std::max<std::uint64_t>(saturating_difference(end_ms, start_ms), 1);
  // chars * 1000 > duration * 40, that is chars * 25 > duration, without overflow.
  return chars > duration / 25;
}

}  // namespace clipmora
