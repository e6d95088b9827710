#pragma once

// The pair that last succeeded for each provider, for the life of the engine
// process, so that the next run starts with it. An entry counts only for
// the same pair list (by its fingerprint); runs share the cache, and the
// most recent success wins. Nothing of it is saved.

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "ai/key_model_pairs.h"

namespace clipmora {

struct SuccessfulPairEntry {
  std::string fingerprint;  // of the pair list as resolved
  std::string key_id;
  std::string model;
};

class SuccessfulPairCache {
 public:
  // The resolved list in the order a run tries it: from the remembered pair
  // to the end, then from the start up to the remembered key's first pair
  // (the remembered key's models before the remembered one are left out).
  // Unchanged when nothing is remembered for this very list.
  std::vector<KeyModelPair> order_pairs_from_last_success(const std::vector<KeyModelPair>& pairs) const;

  // Remembers `pair` as the provider's last success within `pairs`, the list
  // as resolved (not as reordered).
  void remember_successful_pair(const std::vector<KeyModelPair>& pairs, const KeyModelPair& pair);

 private:
  mutable std::mutex mutex_;
  std::map<ProviderId, SuccessfulPairEntry> entries_;
};

}  // namespace clipmora
