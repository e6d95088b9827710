#pragma once

// The AI settings as the interface sees them: every provider in provider
// order, with its keys masked.

#include <cstdint>
#include <string>
#include <vector>

namespace clipmora {

struct ApiKeyView {
  std::string id;
  std::string masked;  // never the key itself
  std::uint64_t usage_count = 0;
  bool is_rate_limited = false;
};

struct ProviderSettingsView {
  std::string id;  // the provider's id text
  std::string label;
  std::string model;
  std::vector<std::string> models;
  bool enabled = false;
  std::uint64_t sweep_delay_ms = 0;
  std::string endpoint;
  std::vector<ApiKeyView> keys;
};

struct AiSettingsView {
  std::string default_provider;
  std::vector<ProviderSettingsView> providers;
};

}  // namespace clipmora
