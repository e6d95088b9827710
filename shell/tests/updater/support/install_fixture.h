#pragma once

// An installation's surroundings for the updater's tests: the loopback
// update server, the slot store with slot "a" active and confirmed, the
// bridge to a stand-in engine (whose get_app_info answers the test
// chooses), a desktop without a window, the progress channel and the gate.

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bridge/engine_bridge.h"
#include "slots/shell_state.h"
#include "slots/slot_state.h"
#include "support/fake_app.h"
#include "testing/zip_writer.h"
#include "support/update_server_fixture.h"
#include "updater/update_installation.h"
#include "testing/waiting.h"

namespace clipmora::testing {


// Slot "a" active and confirmed with version 1.3.9.
extern const PersistedState kSlotAConfirmed;

// A runtime bundle as a ZIP archive: its page, its engine program (a Unix
// program, mode 0755), an empty sound folder and bundle.json with this
// version (and minimum shell version, when given).
std::string bundle_archive(const std::string& version, const std::string& min_shell = "");

// Every file below a folder, by its path relative to it, with its content.
std::map<std::string, std::string> tree_of(const std::filesystem::path& folder);

// True when the file's owner may run it.
bool owner_may_run(const std::filesystem::path& file);

class InstallFixture : public ::testing::Test {
 protected:
  InstallFixture();

  void write_slot(Slot slot, const std::map<std::string, std::string>& files);
  // The shell state of a start that decided `state` (saved first).
  void start_shell(const PersistedState& state);
  // Serves this bundle archive and a shell installer, and a signed manifest
  // of both.
  void publish(const std::string& bundle_version, const std::string& archive,
               const std::string& shell_version = "0.2.0", const std::string& installer = "#!/bin/sh\n",
               const std::string& installer_file = "win/Setup.sh");
  // The stand-in engine's answers to get_app_info, one per call, the last
  // one again and again.
  void answer_app_info(const std::vector<std::string>& replies);

  Result<InstallEnding> install(const std::string& expected_version);
  PersistedState saved_state() const;
  // The texts sent on the progress channel, in order.
  std::vector<std::string> events() const;
  bool gate_is_clear();

  UpdateServerFixture updates_;
  std::filesystem::path data_ = updates_.data_folder();
  std::filesystem::path bundles_ = data_ / "bundles";
  std::filesystem::path updates_folder_ = data_ / "updates";
  std::unique_ptr<ShellState> shell_;
  EnginePaths engine_paths_;
  std::shared_ptr<EngineBridge> bridge_;
  FakeApp app_{AppFolders{data_, data_, updates_.root() / "exe"}};
  Channel progress_{7, app_.channels()};
  UpdaterGate gate_;
};

}  // namespace clipmora::testing
