#pragma once

// One row of the project list.

#include <cstdint>
#include <string>

#include "formats/project_document.h"

namespace clipmora {

struct ProjectListItem {
  std::string id;
  std::string name;
  ProjectMode mode = ProjectMode::single;
  std::uint64_t source_count = 0;
  std::uint64_t duration_ms = 0;
  bool has_plan = false;
  std::uint64_t export_count = 0;
  std::string stage;
  std::string directory;
  std::string updated_at;
};

}  // namespace clipmora
