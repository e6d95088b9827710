#pragma once

// Reference scripts: what the seller meant to say in a video, given to the
// model beside the recognised sentences. A script is normalised before use
// and holds at most 20,000 characters; a script file is a UTF-8 .txt or .md
// file of at most 512 KiB.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "formats/analysis_records.h"
#include "formats/project_document.h"

namespace clipmora {

inline constexpr std::uint64_t kMaxScriptFileBytes = 512 * 1024;

// Without leading byte-order marks, with CR LF and lone CR made LF, without
// control characters other than tab and line feed (C0, DEL and C1), trimmed
// of white space at both ends. Expects valid UTF-8.
std::string normalize_reference_script(std::string_view text);

// The request's scripts by video id, normalised, blank ones dropped. Fails
// for a key that is no video of the analysis, or a script over the limit.
Result<std::map<std::string, std::string>> resolve_reference_scripts(
    const std::vector<AnalyzedSource>& videos, const std::map<std::string, std::string>& scripts);

// The normalised text of the script file at `path`.
Result<std::string> read_reference_script_file(std::string_view path);

}  // namespace clipmora
