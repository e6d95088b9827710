/*
 * Assembles the edit-planning request and its preview. build_plan_prompt gives the prompt sections
 * and build_plan_attachments gives the files. build_plan_request joins them into content parts for
 * sending. build_plan_prompt_preview first checks the analysis, reads the saved prompts and tries
 * to make the final transcript, then shows the same sections and files with the joined text.
 */
#include "ai/plan_request.h"

#include "ai/final_transcript.h"
#include "core/message_format.h"
#include "core/utf8_text.h"
#include "json/json_record.h"
#include "render/sound_effect_catalogue.h"
#include "storage/video_folders.h"
#include "transcripts/sentence_files.h"
#include "transcripts/video_working_files.h"

namespace clipmora {
namespace {

// The answer the model must give, one line.
constexpr std::string_view kPlanOutputRequest =
    R"(Output: trả về đúng cấu trúc ke-hoach.json: {"sections":[{"video":"tên thư mục video","sentence":8,"sound":"mã âm","label":"tên ý"}],"hooks":[{"video":"tên thư mục video","sentence":4,"phrase":"đoạn nguyên văn trong câu","text":"chữ to","style":"highlight","sound":"mã âm"}],"keywords":["cụm từ"]}. "video" là tên thư mục video trong đường dẫn tệp transcript-chot.json.)";

std::string sound_library_file() {
  // The catalogue is wrapped as {"sounds": [...]} and pretty-printed; this is the text the model
  // receives as the sound library file.
  return write_pretty_json(JsonValue{{"sounds", to_json_value(sound_library())}});
}

}  // namespace

std::vector<PromptSection> build_plan_prompt(const SavedPrompts& prompts, std::string_view instructions) {
  const auto saved = prompts.find(PromptKind::plan);
  // A saved planning prompt replaces the built-in default as a whole. Only this section carries a
  // PromptKind; the added sections are fixed texts.
  std::vector<PromptSection> sections = {
      {std::string(prompt_title(PromptKind::plan)),
       saved != prompts.end() ? saved->second : std::string(default_prompt_text(PromptKind::plan)), PromptKind::plan}};
  // Instructions made only of white space add no section.
  const std::string_view wanted = trim_white_space(instructions);
  if (!wanted.empty()) {
    sections.push_back({"Yêu cầu thêm của dự án", fill_message("Yêu cầu thêm của người dùng: {}", {wanted}),
                        std::nullopt});
  }
  sections.push_back({"Yêu cầu đầu ra (cố định)", std::string(kPlanOutputRequest), std::nullopt});
  return sections;
}

Result<std::vector<TextAttachment>> build_plan_attachments(const EngineDirectories& directories,
                                                                 const std::optional<std::string>& project_id,
                                                                 const std::vector<AnalyzedSource>& videos) {
  std::vector<TextAttachment> attachments;
  for (const auto& video : videos) {
    // The name is the path the model sees; the path on disk is filled only when a project is
    // given.
    TextAttachment file{fill_message("videos/{}/{}", {video_folder_name(video.source), "transcript-chot.json"}),
                        "application/json", "", std::nullopt};
    if (project_id) {
      // Creating a video's folder can fail, and that failure ends the whole build with no files
      // returned.
      auto folder = ensure_video_folder(directories, *project_id, video.source);
      if (!folder) return folder.failure();
      file.path = attachment_file_path(*folder, "transcript-chot.json");
    }
    file.content = encode_transcript_file(transcript_sentences(video.analysis.transcript));
    attachments.push_back(std::move(file));
  }
  // The sound library comes last and never has a disk path.
  attachments.push_back({"thu-vien-am-thanh.json", "application/json", sound_library_file(), std::nullopt});
  return attachments;
}

Result<PlanRequest> build_plan_request(const EngineDirectories& directories,
                                             const std::vector<AnalyzedSource>& videos, std::string_view instructions,
                                             const SavedPrompts& prompts) {
  // No project is passed, so sending creates no folders; request_content_parts leaves out paths in
  // any case.
  auto attachments = build_plan_attachments(directories, std::nullopt, videos);
  if (!attachments) return attachments.failure();
  std::string prompt_text = join_prompt_sections(build_plan_prompt(prompts, instructions));
  // prompt_text is copied into the parts before it is moved into the struct, because braced
  // initialisers run left to right.
  return PlanRequest{request_content_parts(*attachments, prompt_text), std::move(prompt_text)};
}

Result<PromptPreview> build_plan_prompt_preview(const EngineDirectories& directories,
                                                      const std::optional<std::string>& project_id,
                                                      const ProjectAnalysis& analysis,
                                                      const std::vector<AiCorrectedTranscript>& corrections,
                                                      std::string_view instructions) {
  if (auto ready = check_analysis_ready(analysis); !ready) return ready.failure();
  auto prompts = read_saved_prompts(directories.data_dir);
  if (!prompts) return prompts.failure();

  PromptPreview preview;
  const ProjectAnalysis* shown = &analysis;
  // Corrections that do not yet form a final transcript are not an error here; the preview falls
  // back to the recognised texts.
  auto final_analysis = validate_final_transcript(analysis, corrections, FinalText::corrected);
  if (!final_analysis) {
    preview.note = "Lời thoại chưa sửa lỗi xong: tệp đang xem là lời Whisper gốc, lúc gửi thật sẽ là lời đã sửa.";
  } else {
    shown = &*final_analysis;
    if (project_id) {
      // Writing uses the original sources with the corrections, and a write failure fails the
      // preview.
      if (auto written = write_final_transcripts(directories, *project_id, analysis.sources, corrections); !written) {
        return written.failure();
      }
    }
  }
  preview.sections = build_plan_prompt(*prompts, instructions);
  // The files are built from whichever analysis is shown, so they match the note set above.
  auto files = build_plan_attachments(directories, project_id, shown->sources);
  if (!files) return files.failure();
  preview.files = std::move(*files);
  preview.full_text = join_prompt_sections(preview.sections);
  return preview;
}

}  // namespace clipmora
