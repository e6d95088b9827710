#pragma once

// One finding of edit-plan validation.

#include <cstdint>
#include <optional>
#include <string>

namespace clipmora {

struct PlanIssue {
  std::string code;  // upper case, such as "SOURCE_NOT_FOUND"
  std::string message;
  std::optional<std::uint64_t> segment_index;  // none when no segment is at fault
};

}  // namespace clipmora
