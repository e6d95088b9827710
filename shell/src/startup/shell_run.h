#pragma once

// The shell's start: what it registers before the application exists, in
// this order (the runtime scheme with the interface folder it shares with
// the setup hook, the asset scheme and its scope, the native dialogs, the
// update server's settings read from deployment.json of the data folder, a
// clear updater gate and the task threads of the commands, the setup hook and
// the command handler), the configuration, and the event loop, whose exit
// event stops the engine before the process ends.

#include <functional>

#include "desktop/app_configuration.h"
#include "desktop/desktop_app.h"

namespace clipmora {

// Builds the application from the definition and the configuration and runs
// its event loop; answers the exit code. The GTK desktop in the program, a
// fake in tests.
using DesktopRunner = std::function<int(AppDefinition, AppConfiguration)>;

// Answers the exit code of the event loop, or 1 when the start failed before
// there was an application (the reason printed on standard error).
int run_shell(const DesktopRunner& run_desktop);

// The exit event stops the engine, blocking until it has been killed and
// every waiting request has failed; other events change nothing.
void on_run_event(DesktopApp& app, RunEvent event);

}  // namespace clipmora
