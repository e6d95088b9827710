#pragma once

// The shell's commands for the page. Three are answered at once on the main
// thread: get_runtime_status, mark_runtime_healthy and
// allow_cache_directory{directory}. engine_call{method, params, events} is
// handed to the engine bridge, which queues it without waiting and answers
// when the engine does. Two run on task threads and answer when they end:
// check_for_update and install_update{expectedVersion, progress}, both with
// the update server's settings the shell registered as it started. An
// argument that is missing or of the wrong kind, or state the shell has not
// registered yet, refuses the command before it runs.

#include "desktop/desktop_app.h"
#include "desktop/invocation.h"

namespace clipmora {

// Answers the invocation when it names one of the six commands (true);
// leaves any other name to the desktop (false).
bool handle_command(DesktopApp& app, Invocation& invocation);

}  // namespace clipmora
