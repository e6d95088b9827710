/*
 * Turns the model's planning answer into an EditPlan. parse_ai_plan_reply reads the JSON envelope,
 * copies the sources and computes each video's cuts from its recognised speech with plan_cuts. It
 * then ties each proposed section and hook to a sentence through find_sentence and keeps it only
 * if its time falls inside those cuts. Keywords are cleaned and deduplicated separately. The
 * finished plan goes through collect_edit_plan_issues, and any issue refuses the whole answer.
 */
#include "ai/plan_reply.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <set>
#include <string>
#include <utility>

#include "ai/chat_client.h"
#include "ai/model_request.h"
#include "core/message_format.h"
#include "core/utf8_text.h"
#include "formats/ai_reply.h"
#include "json/json_record.h"
#include "plans/plan_validation.h"
#include "render/sound_cues.h"
#include "render/sound_effect_catalogue.h"
#include "render/word_timing.h"
#include "speech/word_edge_trimming.h"
#include "storage/video_folders.h"

namespace clipmora {
namespace {

// Spans at most this far apart merge into one cut when silence is removed. The same margin decides
// whether the first cut starts at 0 and whether the last reaches the end.
constexpr std::uint64_t kSilenceGapMs = 1000;
// Margin kept before and after each stretch of speech in a silence-trimmed cut.
constexpr std::uint64_t kLeadMs = 250;
constexpr std::size_t kMaxAnswerHooks = 40;
constexpr std::size_t kHookCharacters = 26;
constexpr std::size_t kHookWords = 6;
constexpr std::size_t kKeywordCharacters = 28;
constexpr std::size_t kKeywordWords = 4;
constexpr std::size_t kKeptKeywords = 40;
constexpr std::size_t kQuotedIssues = 5;
constexpr std::string_view kDefaultSectionSound = "vut-nhe";

struct Span {
  std::uint64_t start_ms = 0;
  std::uint64_t end_ms = 0;
};

// Where speech lies: one span per recognised word with text, or the
// sentence itself when it has none; by start, stable.
std::vector<Span> speech_spans(const Transcript& transcript) {
  std::vector<Span> spans;
  for (const auto& segment : transcript.segments) {
    bool has_word = false;
    for (const auto& word : segment.words) {
      if (trim_white_space(word.text).empty()) continue;
      // The end is raised to at least the start, so every span has a non-negative length; a word
      // timed 900–850 ms becomes 900–900.
      spans.push_back({word.start_ms, std::max(word.start_ms, word.end_ms)});
      has_word = true;
    }
    if (!has_word) spans.push_back({segment.start_ms, std::max(segment.start_ms, segment.end_ms)});
  }
  // plan_cuts merges spans in this order, so they must be sorted by start even when the words of
  // neighbouring sentences interleave.
  std::stable_sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) { return a.start_ms < b.start_ms; });
  return spans;
}

std::uint64_t saturating_minus(std::uint64_t value, std::uint64_t less) { return value > less ? value - less : 0; }

std::string lower_case(std::string_view text) {
  std::string lowered;
  // Lower-cases with ICU under the root locale, so the result does not depend on the user's
  // language settings.
  icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())))
      .toLower(icu::Locale::getRoot())
      .toUTF8String(lowered);
  return lowered;
}

// The start of the sentence's first written word, else the sentence's start.
std::uint64_t sentence_speech_start(const TranscriptSegment& sentence) {
  const auto words = assign_word_times(sentence);
  return words.empty() ? sentence.start_ms : words.front().start_ms;
}

bool inside_a_cut(const std::vector<EditSegment>& cuts, const std::string& video_id, std::uint64_t at_ms) {
  return std::any_of(cuts.begin(), cuts.end(), [&](const EditSegment& cut) {
    // Cuts are half-open: a time equal to a cut's end lies outside it.
    return cut.source_id == video_id && cut.start_ms <= at_ms && at_ms < cut.end_ms;
  });
}

std::string known_sound_or(const std::optional<std::string>& sound, std::string_view fallback) {
  // A missing sound and a name not found in the sound effect catalogue both fall back.
  if (sound && find_sound_effect(*sound) != nullptr) return *sound;
  return std::string(fallback);
}

// The video and the sentence an answer's item points at.
struct SentenceRef {
  const AnalyzedSource* video = nullptr;
  const TranscriptSegment* sentence = nullptr;
};

Result<SentenceRef> find_sentence(const std::vector<AnalyzedSource>& videos, std::string_view reference,
                                        std::uint64_t sentence_id) {
  // A reference the project cannot resolve, or a sentence id absent from that video, fails the
  // whole answer instead of dropping the item.
  const AnalyzedSource* video = resolve_plan_video_reference(videos, reference);
  if (video == nullptr) {
    return fail(fill_message("Mô hình nhắc video \"{}\" không có trong dự án.", {reference}));
  }
  for (const auto& segment : video->analysis.transcript.segments) {
    if (segment.id == sentence_id) return SentenceRef{video, &segment};
  }
  return fail(fill_message("Mô hình nhắc câu {} không có trong lời thoại.", {std::to_string(sentence_id)}));
}

Result<std::vector<SectionMark>> plan_sections(const std::vector<AiSection>& proposed,
                                                     const std::vector<AnalyzedSource>& videos,
                                                     const std::vector<EditSegment>& cuts) {
  std::vector<SectionMark> sections;
  for (const AiSection& section : proposed) {
    auto found = find_sentence(videos, section.video, section.sentence);
    if (!found) return found.failure();
    const std::string& video_id = found->video->source.id;
    const std::uint64_t at_ms = sentence_speech_start(*found->sentence);
    // Duplicates are checked only against sections already accepted, so the first kept section on
    // a sentence wins and later ones are dropped silently.
    const bool repeated = std::any_of(sections.begin(), sections.end(), [&](const SectionMark& accepted) {
      return accepted.source_id == video_id && accepted.segment_id == section.sentence;
    });
    if (repeated || !inside_a_cut(cuts, video_id, at_ms)) continue;
    sections.push_back({video_id, section.sentence, at_ms, known_sound_or(section.sound, kDefaultSectionSound),
                        join_words(section.label)});
  }
  // Stable sort by video id, then time, so sections at the same time keep the answer's order.
  std::stable_sort(sections.begin(), sections.end(), [](const SectionMark& a, const SectionMark& b) {
    return std::tie(a.source_id, a.at_ms) < std::tie(b.source_id, b.at_ms);
  });
  return sections;
}

// Whether some sentence of some video is heard in one of its cuts.
bool speech_remains(const std::vector<AnalyzedSource>& videos, const std::vector<EditSegment>& cuts) {
  for (const auto& video : videos) {
    for (const auto& sentence : video.analysis.transcript.segments) {
      for (const auto& cut : cuts) {
        // Strict overlap: a sentence that only touches a cut's edge does not count as heard.
        if (cut.source_id == video.source.id && sentence.start_ms < cut.end_ms && sentence.end_ms > cut.start_ms) {
          return true;
        }
      }
    }
  }
  return false;
}

Result<std::vector<HookCaption>> plan_hooks(const std::vector<AiHook>& proposed,
                                                  const std::vector<AnalyzedSource>& videos,
                                                  const std::vector<EditSegment>& cuts) {
  // Too many hooks refuse the answer outright, before any hook is examined.
  if (proposed.size() > kMaxAnswerHooks) {
    return fail(fill_message("Mô hình trả quá {} chữ to.", {std::to_string(kMaxAnswerHooks)}));
  }
  std::vector<HookCaption> hooks;
  for (const AiHook& hook : proposed) {
    std::string text = join_words(hook.text);
    // The text is checked before the sentence lookup, so a hook skipped here never fails the
    // answer for a bad reference.
    if (check_text_limits(text, kHookCharacters, kHookWords)) continue;
    auto found = find_sentence(videos, hook.video, hook.sentence);
    if (!found) return found.failure();
    const TranscriptSegment& sentence = *found->sentence;
    // The time falls back in order: the quoted phrase, then the caption text itself, then the
    // start of the sentence's first written word.
    std::optional<std::uint64_t> at_ms = find_hook_phrase(sentence, hook.phrase);
    if (!at_ms) at_ms = find_hook_phrase(sentence, text);
    if (!at_ms) at_ms = sentence_speech_start(sentence);
    const std::string& video_id = found->video->source.id;
    if (!inside_a_cut(cuts, video_id, *at_ms)) continue;
    HookStyle style = HookStyle::highlight;
    if (hook.style) {
      if (auto named = hook_style_from_name(*hook.style)) style = *named;
    }
    hooks.push_back({video_id, hook.sentence, *at_ms, std::move(text), style,
                     known_sound_or(hook.sound, default_hook_sound(style))});
  }
  // An empty hook list is accepted only when the cuts keep no speech at all, for example when
  // every video lacks sentences.
  if (hooks.empty() && speech_remains(videos, cuts)) {
    return fail("Mô hình không trả chữ to hợp lệ nào dù video có lời thoại.");
  }
  // Sorted by time alone across all videos; hooks at equal times keep the answer's order.
  std::stable_sort(hooks.begin(), hooks.end(),
                   [](const HookCaption& a, const HookCaption& b) { return a.at_ms < b.at_ms; });
  return hooks;
}

std::vector<std::string> plan_keywords(const std::vector<std::string>& proposed) {
  std::vector<std::string> keywords;
  std::set<std::string> seen;
  for (const auto& keyword : proposed) {
    // At most 40 keywords are kept, and no further proposals are read once that many are in.
    if (keywords.size() == kKeptKeywords) break;
    std::string text = join_words(keyword);
    if (check_text_limits(text, kKeywordCharacters, kKeywordWords)) continue;
    // Duplicates are found by the lower-cased text, and the first spelling met is the one kept.
    if (!seen.insert(lower_case(text)).second) continue;
    keywords.push_back(std::move(text));
  }
  return keywords;
}

}  // namespace

std::vector<EditSegment> plan_cuts(const AnalyzedSource& video, bool remove_silence) {
  const std::string& id = video.source.id;
  const std::uint64_t duration = video.source.duration_ms;
  if (video.analysis.transcript.segments.empty()) return {{id, 0, duration, "Video không có lời thoại, giữ nguyên"}};

  std::vector<Span> groups;
  for (const Span& span : speech_spans(video.analysis.transcript)) {
    // Without remove_silence every span joins the first group, so there is one cut over the whole
    // video. Example with silence removed: spans 500–1200, 1800–2500 and 4000–4500 ms; 1800 ≤ 1200
    // + 1000 merges the first two into 500–2500, and 4000 > 2500 + 1000 opens a new group.
    if (!groups.empty() && (!remove_silence || span.start_ms <= groups.back().end_ms + kSilenceGapMs)) {
      groups.back().end_ms = std::max(groups.back().end_ms, span.end_ms);
    } else {
      groups.push_back(span);
    }
  }
  std::vector<EditSegment> cuts;
  for (std::size_t index = 0; index < groups.size(); ++index) {
    const Span& group = groups[index];
    std::uint64_t start = 0;
    std::uint64_t end = duration;
    if (remove_silence) {
      // Continuing with a 5000 ms video: the first group starts at 500 ≤ 1000, so its cut runs
      // from 0 to 2500 + 250 = 2750. The second cut starts at 4000 − 250 = 3750 and, since 5000 ≤
      // 4500 + 1000, runs to 5000.
      start = index == 0 && group.start_ms <= kSilenceGapMs ? 0 : saturating_minus(group.start_ms, kLeadMs);
      const bool last = index + 1 == groups.size();
      end = last && duration <= group.end_ms + kSilenceGapMs ? duration : group.end_ms + kLeadMs;
    }
    // Cuts are clamped to the duration, and an empty cut is dropped, as happens for a zero-length
    // video.
    end = std::min(end, duration);
    if (start < end) cuts.push_back({id, start, end, "Giữ trọn lời thoại"});
  }
  return cuts;
}

const AnalyzedSource* resolve_plan_video_reference(const std::vector<AnalyzedSource>& videos,
                                                   std::string_view reference) {
  std::string_view name = trim_white_space(reference);
  while (name.starts_with("videos/")) name.remove_prefix(7);
  while (name.ends_with("/")) name.remove_suffix(1);
  for (const auto& video : videos) {
    if (video_folder_name(video.source) == name || video.source.name == name || video.source.id == name) {
      return &video;
    }
  }
  // With a single video, any unmatched reference resolves to it, so a misnamed reference is not an
  // error there.
  return videos.size() == 1 ? &videos.front() : nullptr;
}

std::optional<std::uint64_t> find_hook_phrase(const TranscriptSegment& sentence, std::string_view phrase) {
  const auto words = assign_word_times(sentence);
  std::vector<std::string> phrase_keys;
  for (const std::string_view piece : split_at_white_space(phrase)) {
    std::string key = trim_word_edges(piece);
    if (!key.empty()) phrase_keys.push_back(std::move(key));
  }
  // A phrase with no usable word, or a sentence with no timed words, gives none.
  if (phrase_keys.empty() || words.empty()) return std::nullopt;
  std::vector<std::string> word_keys;
  for (const auto& word : words) word_keys.push_back(trim_word_edges(word.text));

  // std::search finds the first contiguous run of the phrase's keys; the phrase "very good"
  // against the words "it was very good" lands on "very".
  const auto run = std::search(word_keys.begin(), word_keys.end(), phrase_keys.begin(), phrase_keys.end());
  if (run != word_keys.end()) return words[static_cast<std::size_t>(run - word_keys.begin())].start_ms;
  // When no full run matches, only the phrase's first word is looked for, so a partly reworded
  // phrase still lands on its opening word.
  const auto first = std::find(word_keys.begin(), word_keys.end(), phrase_keys.front());
  if (first != word_keys.end()) return words[static_cast<std::size_t>(first - word_keys.begin())].start_ms;
  return std::nullopt;
}

Result<EditPlan> parse_ai_plan_reply(std::string_view reply, const std::vector<AnalyzedSource>& videos,
                                           bool remove_silence) {
  auto envelope = read_json_text<AiPlanEnvelope>(strip_reply_fence(reply));
  if (!envelope) return fail(fill_message("Mô hình trả ke-hoach.json không đúng cấu trúc: {}", {envelope.error()}));

  EditPlan plan;
  plan.schema_version = 1;
  for (const auto& video : videos) {
    const MediaSource& media = video.source;
    plan.sources.push_back({media.id, media.path, media.name, media.duration_ms, media.has_audio, media.width,
                            media.height});
    // Cuts are computed here, never taken from the answer, and sections and hooks are then checked
    // against this full list of cuts.
    for (auto& cut : plan_cuts(video, remove_silence)) plan.segments.push_back(std::move(cut));
  }
  auto sections = plan_sections(envelope->sections, videos, plan.segments);
  if (!sections) return sections.failure();
  plan.sections = std::move(*sections);
  auto hooks = plan_hooks(envelope->hooks, videos, plan.segments);
  if (!hooks) return hooks.failure();
  plan.hooks = std::move(*hooks);
  plan.keywords = plan_keywords(envelope->keywords);

  const auto issues = collect_edit_plan_issues(plan);
  if (!issues.empty()) {
    std::string codes;
    // Only the first five issue codes are quoted, joined by ", ".
    for (std::size_t index = 0; index < std::min(issues.size(), kQuotedIssues); ++index) {
      if (index > 0) codes += ", ";
      codes += issues[index].code;
    }
    return fail(fill_message("Kế hoạch do mô hình tạo không hợp lệ: {}", {codes}));
  }
  return plan;
}

}  // namespace clipmora
