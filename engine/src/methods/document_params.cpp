/*
 * Defines the record formats for the document-carrying parameter records. Each function builds its
 * JsonRecordFormat once, in a function-local static, and returns that same instance on every later
 * call. Each member list maps a wire name to a struct field and follows the struct's field order.
 * Members come in three kinds: required, defaulted and optional. A nested document such as a
 * ProjectAnalysis or an EditPlan is read through its own format.
 */
#include "methods/document_params.h"

namespace clipmora {

const JsonRecordFormat<ProjectParams>& json_record_format(std::type_identity<ProjectParams>) {
  // The wire name `auto` maps to the field `automatic`, because `auto` is a C++ keyword. As a
  // defaulted member, the field starts from its initializer, false.
  static const JsonRecordFormat<ProjectParams> format("ProjectParams", JsonStrictness::lenient, {
      required_member("project", &ProjectParams::project),
      defaulted_member("auto", &ProjectParams::automatic),
  });
  return format;
}

const JsonRecordFormat<AnalyzeParams>& json_record_format(std::type_identity<AnalyzeParams>) {
  // Wire `paths` is a list of text, and `config` is read as a whole AnalysisConfig.
  static const JsonRecordFormat<AnalyzeParams> format("AnalyzeParams", JsonStrictness::lenient, {
      required_member("paths", &AnalyzeParams::paths),
      required_member("config", &AnalyzeParams::config),
  });
  return format;
}

const JsonRecordFormat<ExportTranscriptParams>& json_record_format(std::type_identity<ExportTranscriptParams>) {
  // Takes the whole ProjectAnalysis together with the directory text that the export writes into.
  static const JsonRecordFormat<ExportTranscriptParams> format(
      "ExportTranscriptParams", JsonStrictness::lenient,
      {
          required_member("analysis", &ExportTranscriptParams::analysis),
          required_member("directory", &ExportTranscriptParams::directory),
      });
  return format;
}

const JsonRecordFormat<PlanValidationParams>& json_record_format(std::type_identity<PlanValidationParams>) {
  // The same single `plan` member as PlanSaveParams. Each method keeps its own record type.
  static const JsonRecordFormat<PlanValidationParams> format("PlanValidationParams", JsonStrictness::lenient, {
      required_member("plan", &PlanValidationParams::plan),
  });
  return format;
}

const JsonRecordFormat<PlanSaveParams>& json_record_format(std::type_identity<PlanSaveParams>) {
  static const JsonRecordFormat<PlanSaveParams> format("PlanSaveParams", JsonStrictness::lenient, {
      required_member("plan", &PlanSaveParams::plan),
  });
  return format;
}

const JsonRecordFormat<RenderParams>& json_record_format(std::type_identity<RenderParams>) {
  static const JsonRecordFormat<RenderParams> format("RenderParams", JsonStrictness::lenient, {
      required_member("request", &RenderParams::request),
  });
  return format;
}

const JsonRecordFormat<EndCardParams>& json_record_format(std::type_identity<EndCardParams>) {
  static const JsonRecordFormat<EndCardParams> format("EndCardParams", JsonStrictness::lenient, {
      required_member("card", &EndCardParams::card),
  });
  return format;
}

const JsonRecordFormat<CorrectionParams>& json_record_format(std::type_identity<CorrectionParams>) {
  // Wire `referenceScripts` reads into a map from video to script text. Wire `taskId` reads into
  // task_id.
  static const JsonRecordFormat<CorrectionParams> format(
      "CorrectionParams", JsonStrictness::lenient,
      {
          required_member("analysis", &CorrectionParams::analysis),
          required_member("referenceScripts", &CorrectionParams::reference_scripts),
          required_member("taskId", &CorrectionParams::task_id),
      });
  return format;
}

const JsonRecordFormat<CorrectionPreviewParams>& json_record_format(std::type_identity<CorrectionPreviewParams>) {
  static const JsonRecordFormat<CorrectionPreviewParams> format(
      "CorrectionPreviewParams", JsonStrictness::lenient,
      {
          required_member("analysis", &CorrectionPreviewParams::analysis),
          required_member("referenceScripts", &CorrectionPreviewParams::reference_scripts),
      });
  return format;
}

const JsonRecordFormat<PlanParams>& json_record_format(std::type_identity<PlanParams>) {
  // `removeSilence` is the only defaulted member here, and its field starts as true.
  // `instructions` is a required member, and an empty text is still a value for it.
  static const JsonRecordFormat<PlanParams> format("PlanParams", JsonStrictness::lenient, {
      required_member("analysis", &PlanParams::analysis),
      required_member("corrections", &PlanParams::corrections),
      defaulted_member("removeSilence", &PlanParams::remove_silence),
      required_member("instructions", &PlanParams::instructions),
  });
  return format;
}

const JsonRecordFormat<PlanPreviewParams>& json_record_format(std::type_identity<PlanPreviewParams>) {
  // The same members as PlanParams except `removeSilence`.
  static const JsonRecordFormat<PlanPreviewParams> format(
      "PlanPreviewParams", JsonStrictness::lenient,
      {
          required_member("analysis", &PlanPreviewParams::analysis),
          required_member("corrections", &PlanPreviewParams::corrections),
          required_member("instructions", &PlanPreviewParams::instructions),
      });
  return format;
}

const JsonRecordFormat<FinalTranscriptParams>& json_record_format(std::type_identity<FinalTranscriptParams>) {
  static const JsonRecordFormat<FinalTranscriptParams> format(
      "FinalTranscriptParams", JsonStrictness::lenient,
      {
          required_member("analysis", &FinalTranscriptParams::analysis),
          required_member("corrections", &FinalTranscriptParams::corrections),
      });
  return format;
}

const JsonRecordFormat<PromptSaveParams>& json_record_format(std::type_identity<PromptSaveParams>) {
  // `kind` has a default of correction in the struct, yet it is listed as required. `text` is
  // optional and stays empty when absent.
  static const JsonRecordFormat<PromptSaveParams> format("PromptSaveParams", JsonStrictness::lenient, {
      required_member("kind", &PromptSaveParams::kind),
      optional_member("text", &PromptSaveParams::text),
  });
  return format;
}

}  // namespace clipmora
