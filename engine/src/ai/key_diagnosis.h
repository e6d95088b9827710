#pragma once

// The outcome of checking a provider's keys one by one.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace clipmora {

struct KeyDiagnosis {
  std::uint64_t key_number = 0;
  std::string key_id;
  std::optional<std::string> model;  // the model that answered; none when none did
  std::string status;                // "working" or "error"
  std::string reason;
};

struct KeyDiagnosisReport {
  std::uint64_t key_count = 0;        // distinct keys of the provider
  std::vector<KeyDiagnosis> results;  // in key-number order
};

}  // namespace clipmora
