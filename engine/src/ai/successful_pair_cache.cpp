/*
 * Remembers, per provider, the key and model that last succeeded, and reorders a resolved pair
 * list to start there; both methods hold the mutex only while they touch the map.
 */
#include "ai/successful_pair_cache.h"

#include <algorithm>
#include <optional>

namespace clipmora {

std::vector<KeyModelPair> SuccessfulPairCache::order_pairs_from_last_success(
    const std::vector<KeyModelPair>& pairs) const {
  if (pairs.empty()) return pairs;
  std::optional<SuccessfulPairEntry> entry;
  {
    std::lock_guard lock(mutex_);
    // The entry is copied under the lock, so the reordering below runs unlocked; the provider is
    // taken from the first pair of the list.
    if (auto found = entries_.find(pairs.front().provider); found != entries_.end()) entry = found->second;
  }
  if (!entry || entry->fingerprint != pair_list_fingerprint(pairs)) return pairs;

  const auto remembered = std::find_if(pairs.begin(), pairs.end(), [&](const KeyModelPair& pair) {
    return pair.key_id == entry->key_id && pair.model == entry->model;
  });
  if (remembered == pairs.end()) return pairs;
  const auto key_start = std::find_if(pairs.begin(), pairs.end(),
                                      [&](const KeyModelPair& pair) { return pair.key_id == entry->key_id; });
  // Example: pairs K1/a, K1/b, K2/a, K2/b, K3/a with K2/b remembered give K2/b, K3/a, K1/a, K1/b;
  // K2/a is left out.
  std::vector<KeyModelPair> ordered(remembered, pairs.end());
  ordered.insert(ordered.end(), pairs.begin(), key_start);
  return ordered;
}

void SuccessfulPairCache::remember_successful_pair(const std::vector<KeyModelPair>& pairs, const KeyModelPair& pair) {
  SuccessfulPairEntry entry{pair_list_fingerprint(pairs), pair.key_id, pair.model};
  std::lock_guard lock(mutex_);
  entries_.insert_or_assign(pair.provider, std::move(entry));
}

}  // namespace clipmora
