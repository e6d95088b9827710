/*
 * Maps RenderResult to a strict JSON record with four required members, built once on first use
 * and shared by every caller.
 */
#include "render/render_result.h"

namespace clipmora {

const JsonRecordFormat<RenderResult>& json_record_format(std::type_identity<RenderResult>) {
  static const JsonRecordFormat<RenderResult> format("RenderResult", JsonStrictness::strict, {
      required_member("outputPath", &RenderResult::output_path),
      required_member("durationMs", &RenderResult::duration_ms),
      required_member("sizeBytes", &RenderResult::size_bytes),
      required_member("decoder", &RenderResult::decoder),
  });
  return format;
}

}  // namespace clipmora
