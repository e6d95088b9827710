#include "updater/support/install_fixture.h"

#include <sys/stat.h>

#include <fstream>

#include "slots/runtime_status.h"
#include "slots/runtime_store.h"
#include "testing/digests.h"
#include "testing/file_contents.h"
#include "testing/test_paths.h"

namespace clipmora::testing {

namespace fs = std::filesystem;

const PersistedState kSlotAConfirmed{Slot::a, Slot::a, "1.3.9", "1.3.9", false, false};

std::string bundle_archive(const std::string& version, const std::string& min_shell) {
  std::string record = R"({"version":")" + version + "\"";
  // minShellVersion is written only when one is given, so bundle.json stays a one-key record
  // otherwise.
  if (!min_shell.empty()) record += R"(,"minShellVersion":")" + min_shell + "\"";
  // The numbers are Unix st_mode values: 0100644 is a plain file, 0100755 an executable one and
  // 040755 a directory.
  return zip_archive({
      {"ui/index.html", "<h1>Bản mới</h1>", 0100644},
      {"engine/clipmora-engine", "#!/bin/sh\n", 0100755},
      {"engine/sfx/", "", 040755},
      {"bundle.json", record + "}", 0100644},
  });
}

std::map<std::string, std::string> tree_of(const fs::path& folder) {
  std::map<std::string, std::string> files;
  // A missing folder gives an empty map, so tests can compare a slot that was never created.
  if (!fs::exists(folder)) return files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    // Only regular files are listed, so empty folders such as engine/sfx/ never appear. Keys use
    // '/' on every platform.
    if (entry.is_regular_file()) files[fs::relative(entry.path(), folder).generic_string()] = file_text(entry.path());
  }
  return files;
}

bool owner_may_run(const fs::path& file) {
  struct stat status {};
  // A file that cannot be stat'ed counts as not runnable.
  return ::stat(file.c_str(), &status) == 0 && (status.st_mode & S_IXUSR) != 0;
}

InstallFixture::InstallFixture()
    : engine_paths_{CLIPMORA_FAKE_ENGINE_PATH, updates_.root() / "engine-data", updates_.root() / "config",
                    updates_.root() / "engine" / "scripts", updates_.root() / "engine" / "sfx"},
      bridge_(new_engine_bridge(engine_paths_)) {
  for (const fs::path& folder :
       {engine_paths_.data_dir, engine_paths_.config_dir, engine_paths_.scripts_dir, engine_paths_.sfx_dir}) {
    fs::create_directories(folder);
  }
  // Slot a holds the old page that tests later check was left untouched.
  write_slot(Slot::a, {{"ui/index.html", "<h1>Bản cũ</h1>"}, {"engine/clipmora-engine", "cũ"}});
  start_shell(kSlotAConfirmed);
}

void InstallFixture::write_slot(Slot slot, const std::map<std::string, std::string>& files) {
  for (const auto& [name, content] : files) {
    const fs::path path = slot_folder(bundles_, slot) / name;
    fs::create_directories(path.parent_path());
    std::ofstream(path) << content;
  }
}

void InstallFixture::start_shell(const PersistedState& state) {
  RuntimeStore store{bundles_, state};
  // A failed save ends the constructor here through ASSERT_TRUE, and shell_ stays empty.
  ASSERT_TRUE(save_persisted_state(store));
  const RuntimeStatus status = runtime_status_of_state(store);
  shell_ = std::make_unique<ShellState>(std::move(store), status);
}

void InstallFixture::publish(const std::string& bundle_version, const std::string& archive,
                             const std::string& shell_version, const std::string& installer,
                             const std::string& installer_file) {
  // Every bundle is served at the same path whatever its version; only the manifest tells versions
  // apart.
  updates_.server().serve("/bundles/bundle.zip", archive);
  updates_.server().serve("/" + installer_file, installer);
  // The manifest gives each file's true size and digest, so a download succeeds unless the test
  // sets faults.
  updates_.publish(
      manifest_json(release_json(bundle_version, "bundles/bundle.zip", archive.size(), sha256_of(archive)),
                    release_json(shell_version, installer_file, installer.size(), sha256_of(installer))));
}

void InstallFixture::answer_app_info(const std::vector<std::string>& replies) {
  // Each call rewrites the whole reply file, one JSON reply per line.
  std::ofstream out(engine_paths_.data_dir / "app-info.jsonl");
  for (const auto& reply : replies) out << reply << "\n";
}

Result<InstallEnding> InstallFixture::install(const std::string& expected_version) {
  return install_update(gate_, *shell_, *bridge_, app_, updates_.settings(), expected_version, progress_, {});
}

PersistedState InstallFixture::saved_state() const {
  auto state = read_persisted_state(bundles_);
  // A state that is unreadable or absent gives a default PersistedState, so comparisons fail
  // instead of crashing.
  return state && *state ? **state : PersistedState{};
}

std::vector<std::string> InstallFixture::events() const {
  std::vector<std::string> texts;
  for (const auto& message : app_.page_messages()) {
    // Channel 7 is the id progress_ is built with.
    if (message.channel == 7u) texts.push_back(message.text.value());
  }
  return texts;
}

// Reports whether the gate could be taken at this moment, meaning no installation is holding it.
bool InstallFixture::gate_is_clear() { return gate_.try_take().has_value(); }

}  // namespace clipmora::testing
