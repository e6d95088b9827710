/*
 * Builds one transcript-correction exchange around a model call. split_into_batches cuts a video's
 * segment indices into groups, and correction_group_sentences and correction_group_attachments
 * turn a group into the transcript.json file and the optional script file. build_correction_prompt
 * picks the editable instruction. parse_correction_reply checks the reply against the group and
 * video it is given, so these must be the ones the request was built from, because only their
 * sentence ids are accepted. build_correction_prompt_preview runs the same builders for the first
 * group a run would send.
 */
#include "ai/correction_prompt.h"

#include <algorithm>

#include "ai/chat_client.h"
#include "ai/reference_script.h"
#include "core/message_format.h"
#include "json/json_record.h"
#include "storage/video_folders.h"
#include "transcripts/sentence_files.h"

namespace clipmora {
namespace {

// This fixed output instruction is appended after the editable prompt and is not one of the saved
// prompts.
constexpr std::string_view kOutputRequest = "Output: trả lại đúng với cấu trúc file transcript.json.";

// The sentences of the reply: a transcript file, else a bare list of sentences.
Result<std::vector<TranscriptFileSentence>> read_reply_sentences(std::string_view text) {
  // The transcript-file shape is tried first. Only when it fails is a bare array tried, and a
  // failure reports the array attempt's error.
  if (auto file = read_json_text<TranscriptFile>(text)) return std::move(file->sentences);
  auto sentences = read_json_text<std::vector<TranscriptFileSentence>>(text);
  if (!sentences) return fail(fill_message("Mô hình trả transcript.json không đúng cấu trúc: {}", {sentences.error()}));
  return sentences;
}

std::string prompt_text_of(const SavedPrompts& prompts, PromptKind kind) {
  const auto saved = prompts.find(kind);
  // A saved entry for the kind replaces the default text.
  return saved != prompts.end() ? saved->second : std::string(default_prompt_text(kind));
}

}  // namespace

std::vector<CorrectionGroup> split_into_batches(std::size_t count) {
  std::vector<CorrectionGroup> groups;
  // For count 450 the groups are 0-199, 200-399 and 400-449. For count 0 there is no group.
  for (std::size_t first = 0; first < count; first += kCorrectionGroupSize) {
    CorrectionGroup group;
    for (std::size_t index = first; index < std::min(count, first + kCorrectionGroupSize); ++index) {
      group.push_back(index);
    }
    groups.push_back(std::move(group));
  }
  return groups;
}

std::vector<TranscriptFileSentence> correction_group_sentences(const AnalyzedSource& video,
                                                               const CorrectionGroup& group) {
  const auto& segments = video.analysis.transcript.segments;
  std::vector<TranscriptFileSentence> sentences;
  for (const std::size_t index : group) {
    // An index past the segment list is skipped, so the group yields fewer sentences instead of
    // failing.
    if (index >= segments.size()) continue;
    const auto& segment = segments[index];
    sentences.push_back({segment.id, segment.start_ms, segment.end_ms, segment.text});
  }
  return sentences;
}

std::vector<TextAttachment> correction_group_attachments(const std::vector<TranscriptFileSentence>& sentences,
                                                         const std::optional<std::string>& script,
                                                         const std::optional<std::filesystem::path>& folder) {
  std::vector<TextAttachment> attachments;
  attachments.push_back({"transcript.json", "application/json", encode_transcript_file(sentences), std::nullopt});
  if (script) attachments.push_back({"kich-ban.txt", "text/plain", *script, std::nullopt});
  if (folder) {
    // Paths are set after both files are added, so the script file gets one too. Each path comes
    // from the attachment's name inside folder.
    for (auto& attachment : attachments) attachment.path = attachment_file_path(*folder, attachment.name);
  }
  return attachments;
}

std::vector<PromptSection> build_correction_prompt(const SavedPrompts& prompts, bool has_script) {
  const PromptKind kind = has_script ? PromptKind::correction_script : PromptKind::correction;
  return {
      {std::string(prompt_title(kind)), prompt_text_of(prompts, kind), kind},
      {"Yêu cầu đầu ra (cố định)", std::string(kOutputRequest), std::nullopt},
  };
}

Result<std::vector<AiCorrectedTranscript>> parse_correction_reply(std::string_view reply,
                                                                        const CorrectionGroup& group,
                                                                        const AnalyzedSource& video) {
  auto sentences = read_reply_sentences(strip_reply_fence(reply));
  if (!sentences) return sentences.failure();
  const std::vector<TranscriptFileSentence> asked = correction_group_sentences(video, group);

  // The map is keyed by sentence id, so emplace catches a second reply for the same id.
  std::map<std::uint64_t, std::string> corrected;
  for (const auto& sentence : *sentences) {
    const std::string id = std::to_string(sentence.id);
    // Each reply id must belong to the group, and any foreign id fails the whole reply instead of
    // being ignored.
    const bool asked_for = std::any_of(asked.begin(), asked.end(),
                                       [&](const TranscriptFileSentence& own) { return own.id == sentence.id; });
    if (!asked_for) return fail(fill_message("Mô hình trả câu {} không có trong transcript.json.", {id}));
    std::string text = join_words(sentence.text);
    // The text is checked after join_words, and an empty result fails instead of blanking the
    // sentence.
    if (text.empty()) return fail(fill_message("Mô hình trả câu {} rỗng.", {id}));
    if (!corrected.emplace(sentence.id, std::move(text)).second) {
      return fail(fill_message("Mô hình trả câu {} hai lần.", {id}));
    }
  }

  std::vector<AiCorrectedTranscript> records;
  // Records follow the group's order, not the reply's. A sentence the reply omits keeps its
  // recognised text, so the text comparison marks it unchanged.
  for (const auto& sentence : asked) {
    const auto reply_text = corrected.find(sentence.id);
    const std::string& text = reply_text != corrected.end() ? reply_text->second : sentence.text;
    records.push_back({video.source.id, sentence.id, sentence.start_ms, sentence.end_ms, sentence.text, text, text,
                       text != sentence.text, false, 1.0, ""});
  }
  return records;
}

Result<PromptPreview> build_correction_prompt_preview(const EngineDirectories& directories,
                                                            const std::optional<std::string>& project_id,
                                                            const ProjectAnalysis& analysis,
                                                            const std::map<std::string, std::string>& scripts) {
  if (auto ready = check_analysis_ready(analysis); !ready) return ready.failure();
  auto resolved = resolve_reference_scripts(analysis.sources, scripts);
  if (!resolved) return resolved.failure();
  auto prompts = read_saved_prompts(directories.data_dir);
  if (!prompts) return prompts.failure();

  // group_count sums the groups of every video, while the preview shows only the first video that
  // has any. For example, a 250-sentence video followed by a 100-sentence one gives a note of 3
  // sends.
  std::size_t group_count = 0;
  const AnalyzedSource* first = nullptr;
  for (const auto& video : analysis.sources) {
    const std::size_t groups = split_into_batches(video.analysis.transcript.segments.size()).size();
    if (groups > 0 && first == nullptr) first = &video;
    group_count += groups;
  }
  if (first == nullptr) return fail("Chưa có câu thoại nào để gửi.");

  std::optional<std::string> script;
  if (const auto found = resolved->find(first->source.id); found != resolved->end()) script = found->second;
  std::optional<std::filesystem::path> folder;
  // Creating the working folder is a side effect of the preview. Without a project id the files
  // carry no path.
  if (project_id) {
    auto made = ensure_video_folder(directories, *project_id, first->source);
    if (!made) return made.failure();
    folder = std::move(*made);
  }

  PromptPreview preview;
  preview.sections = build_correction_prompt(*prompts, script.has_value());
  // first was chosen only among videos with at least one group, so front() has an element.
  const CorrectionGroup group = split_into_batches(first->analysis.transcript.segments.size()).front();
  preview.files = correction_group_attachments(correction_group_sentences(*first, group), script, folder);
  if (group_count >= 2) {
    preview.note = fill_message("Đang xem lượt gửi 1 trên {}: video dài được chia mỗi lượt tối đa {} câu.",
                                {std::to_string(group_count), std::to_string(kCorrectionGroupSize)});
  }
  preview.full_text = join_prompt_sections(preview.sections);
  return preview;
}

}  // namespace clipmora
