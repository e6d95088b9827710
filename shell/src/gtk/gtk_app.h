#pragma once

// The desktop of this platform: GTK 3 and WebKitGTK 4.1.

#include "desktop/app_configuration.h"
#include "desktop/desktop_app.h"

namespace clipmora {

// Runs the application until its event loop ends, on the calling thread,
// which becomes the main thread:
//   1. GTK starts (fails without a display); the definition's initial state
//      is registered; the folders are resolved;
//   2. a web context serves every scheme of the definition and the embedded
//      loading page (loading://localhost/index.html);
//   3. the window of the configuration opens, showing the loading page;
//   4. once the loading page has loaded, the setup hook runs, once; an error
//      is printed to standard error as one line and ends the loop with
//      status 1; then the ready run event;
//   5. the event loop serves the page's commands until the window closes or
//      exit() / restart() is asked;
//   6. the exit run event (its handler may block), then the process ends
//      with the exit code at once, without tearing anything down: task
//      threads may still hold the application's state, and nothing waits
//      for them; after restart() the program is started again in place of
//      this process with the same arguments (status 1 when that fails).
// A start failure (no display, no folders) is printed as one line on
// standard error and ends the process with status 1.
[[noreturn]] void run_gtk_app(int argc, char** argv, AppDefinition definition, AppConfiguration configuration);

}  // namespace clipmora
