// The shell `clipmora`: the desktop window that serves the active runtime
// bundle's interface and drives the engine.

#include "gtk/gtk_app.h"
#include "startup/shell_run.h"

int main(int argc, char** argv) {
  return clipmora::run_shell(
      [&](clipmora::AppDefinition definition, clipmora::AppConfiguration configuration) -> int {
        clipmora::run_gtk_app(argc, argv, std::move(definition), std::move(configuration));
      });
}
