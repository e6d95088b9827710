#pragma once

// What the project list reads of a project.json: a lenient head that keeps
// only the members a summary row needs, so a document is listed even when
// members the list does not use hold something the full reader would refuse.
// Members it does not name are skipped; the values of `plan` and `analysis`
// and the elements of `corrections` and `exports` are skipped unread (they
// must still be well-formed JSON).

#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include "json/json_record.h"
#include "formats/project_document.h"

namespace clipmora {

// One element of `sources`, as the list sees it.
struct StoredSourceHead {
  std::uint64_t duration_ms = 0;  // absent: 0; `null` is refused
};
const JsonRecordFormat<StoredSourceHead>& json_record_format(std::type_identity<StoredSourceHead>);

struct StoredProjectHead {
  std::string id;
  std::string name;
  ProjectMode mode = ProjectMode::single;
  std::vector<std::string> source_paths;
  std::string updated_at;
  bool has_plan = false;                        // `plan` present and not `null`
  std::vector<std::uint64_t> source_durations;  // `durationMs` of each element of `sources`
  bool has_analysis = false;                    // `analysis` present and not `null`
  std::uint64_t correction_count = 0;           // elements of `corrections`
  std::uint64_t export_count = 0;               // elements of `exports`
};
const JsonRecordFormat<StoredProjectHead>& json_record_format(std::type_identity<StoredProjectHead>);

}  // namespace clipmora
