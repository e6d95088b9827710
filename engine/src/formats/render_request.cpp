/*
 * Builds the JSON descriptions of a render request: the decoder names, the options record, and the
 * request record that nests the plan, analysis, options and end card through their own formats.
 * Each description is a function-local static, built once on first call and then returned by
 * reference.
 */
#include "formats/render_request.h"

namespace clipmora {

const JsonEnumFormat<RenderDecoder>& json_enum_format(std::type_identity<RenderDecoder>) {
  // RenderDecoder::automatic is the only decoder whose JSON name, "auto", differs from its
  // enumerator name.
  static const JsonEnumFormat<RenderDecoder> format{
      {RenderDecoder::automatic, "auto"}, {RenderDecoder::d3d11va, "d3d11va"}, {RenderDecoder::d3d12va, "d3d12va"},
      {RenderDecoder::cuda, "cuda"},      {RenderDecoder::cpu, "cpu"},
  };
  return format;
}

const JsonRecordFormat<RenderOptions>& json_record_format(std::type_identity<RenderOptions>) {
  // JSON names are camelCase, fields snake_case; every member is defaulted, so `{}` reads as a
  // default RenderOptions.
  static const JsonRecordFormat<RenderOptions> format("RenderOptions", JsonStrictness::strict, {
      defaulted_member("burnSubtitles", &RenderOptions::burn_subtitles),
      defaulted_member("burnHooks", &RenderOptions::burn_hooks),
      defaulted_member("normalizeAudio", &RenderOptions::normalize_audio),
      defaulted_member("cleanVoice", &RenderOptions::clean_voice),
      defaulted_member("hookSounds", &RenderOptions::hook_sounds),
      defaulted_member("dynamicCamera", &RenderOptions::dynamic_camera),
      defaulted_member("endCard", &RenderOptions::end_card),
      defaulted_member("decoder", &RenderOptions::decoder),
  });
  return format;
}

const JsonRecordFormat<RenderRequest>& json_record_format(std::type_identity<RenderRequest>) {
  // jobId, plan, outputPath, width and height must be present; analysis, fps, endCard and options
  // may be left out, options then taking the defaults of RenderOptions.
  static const JsonRecordFormat<RenderRequest> format("RenderRequest", JsonStrictness::strict, {
      required_member("jobId", &RenderRequest::job_id),
      required_member("plan", &RenderRequest::plan),
      optional_defaulted_member("analysis", &RenderRequest::analysis),
      required_member("outputPath", &RenderRequest::output_path),
      required_member("width", &RenderRequest::width),
      required_member("height", &RenderRequest::height),
      optional_defaulted_member("fps", &RenderRequest::fps),
      defaulted_member("options", &RenderRequest::options),
      optional_defaulted_member("endCard", &RenderRequest::end_card),
  });
  return format;
}

}  // namespace clipmora
