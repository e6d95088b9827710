// Confirmations, hot installs and status reads running at once on one shell
// state: the store lock makes every read-change-save whole, the status never
// shows a half-updated state, and memory ends as the file ends.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "slots/shell_state.h"
#include "support/slot_printers.h"
#include "testing/temp_folder.h"

namespace clipmora {
namespace {

TEST(ShellStateConcurrency, ConfirmationsAndInstallsInterleaveOnlyAsWholes) {
  testing::TempFolder bundles;
  RuntimeStore store{bundles.path(), PersistedState{Slot::a, Slot::a, "0.2.0", "0.2.0", false, false}};
  ASSERT_TRUE(save_persisted_state(store).ok());
  ShellState shell(store, runtime_status_of_state(store));

  constexpr int kRounds = 8;
  using Seen = std::tuple<std::string, std::string, bool>;
  std::vector<std::vector<Seen>> seen(2);
  {
    std::vector<std::jthread> threads;
    threads.emplace_back([&] {
      for (int i = 0; i < kRounds; ++i) EXPECT_TRUE(mark_runtime_healthy(shell).ok());
    });
    // What a hot install does: the other slot becomes active, pending.
    threads.emplace_back([&] {
      for (int i = 0; i < kRounds; ++i) {
        EXPECT_TRUE(shell.with_store([](RuntimeStore& store) {
          PersistedState next = *store.state;
          next.active_slot = other_slot(next.active_slot);
          next.runtime_version = next.active_slot == Slot::a ? "0.2.0" : "0.3.1";
          next.pending_health_check = true;
          next.boot_attempted = false;
          return commit_persisted_state(store, next);
        }).ok());
      }
    });
    for (auto& reads : seen) {
      threads.emplace_back([&shell, &reads] {
        for (int i = 0; i < 4 * kRounds; ++i) {
          const RuntimeStatus status = snapshot_runtime_status(shell);
          reads.emplace_back(status.active_slot, status.runtime_version, status.pending_health_check);
        }
      });
    }
  }

  // The status shows the slot and its version together, as one state made them.
  const std::set<Seen> possible = {
      {"a", "0.2.0", false}, {"b", "0.3.1", false}, {"a", "0.2.0", true}, {"b", "0.3.1", true}};
  for (const auto& reads : seen) {
    for (const auto& read : reads) EXPECT_TRUE(possible.contains(read)) << std::get<0>(read) << std::get<1>(read);
  }
  const auto in_memory = shell.with_store([](const RuntimeStore& store) { return store.state; });
  EXPECT_EQ(read_persisted_state(bundles.path()).value(), in_memory);
}

}  // namespace
}  // namespace clipmora
