// The shell `clipmora`: the desktop window that serves the active runtime
// bundle's interface and drives the engine.

#include "gtk/gtk_app.h"
#include "platform/open_file_limit.h"
#include "startup/shell_run.h"

int main(int argc, char** argv) {
  // The web process inherits the limit, and decodes many images at once.
  clipmora::raise_open_file_limit();
  return clipmora::run_shell(
      [&](clipmora::AppDefinition definition, clipmora::AppConfiguration configuration) -> int {
        clipmora::run_gtk_app(argc, argv, std::move(definition), std::move(configuration));
      });
}
