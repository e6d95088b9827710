// The shell's side of a hot install as a program of its own, so that a test
// can kill it outright at any step: it starts as the shell does (the runtime
// slots settled from the bootstrap bundle), then installs the update with a
// stand-in engine and a desktop without a window.
//
//   install_runner <application data folder> <bootstrap bundle> <expected version>
//
// The stand-in engine keeps its records in <data>/engine. Exits 0 once the
// installation has asked for the restart, 1 with its message otherwise.

#include <filesystem>
#include <string>

#include "bridge/engine_bridge.h"
#include "platform/standard_streams.h"
#include "slots/boot_slot.h"
#include "slots/runtime_status.h"
#include "slots/shell_state.h"
#include "support/fake_app.h"
#include "testing/test_paths.h"
#include "updater/update_client.h"
#include "updater/update_installation.h"
#include "updater/updater_gate.h"

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  using namespace clipmora;
  if (argc != 4) {
    write_standard_error("install_runner <data> <bootstrap> <version>\n");
    return 2;
  }
  const fs::path data = argv[1];
  auto prepared = prepare_runtime_slots(argv[2], data / "bundles", "0.2.0");
  if (!prepared) {
    write_standard_error(prepared.error() + "\n");
    return 1;
  }
  ShellState shell(std::move(prepared->store), runtime_status_of_state(prepared->store));
  const fs::path engine = data / "engine";
  auto bridge = new_engine_bridge(
      EnginePaths{CLIPMORA_FAKE_ENGINE_PATH, engine, engine, engine / "scripts", engine / "sfx"});
  testing::FakeApp app{AppFolders{data, data, data / "bin"}};
  UpdaterGate gate;
  const Channel progress{1, app.channels()};
  auto installed = install_update(gate, shell, *bridge, app, read_update_server_settings(data), argv[3], progress, {});
  if (!installed) {
    write_standard_error(installed.error() + "\n");
    return 1;
  }
  return 0;
}
