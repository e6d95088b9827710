#pragma once

// One engine process of the bridge: started with its input and output piped
// and its standard error on the null device, its output read by a reader of
// its own (engine_output_reader.h). Like every child of the shell it dies with
// the shell and inherits no descriptor of it (platform/process.h).

#include <functional>
#include <memory>

#include "bridge/engine_output_reader.h"
#include "bridge/engine_paths.h"
#include "bridge/pending_requests.h"
#include "core/result.h"
#include "platform/process.h"

namespace clipmora {

struct EngineProcess {
  ChildProcess child;  // holds the write end of the engine's input
  std::shared_ptr<EngineReaderState> reader;
};

// Starts the engine program with the arguments --data-dir, --config-dir,
// --scripts-dir and --sfx-dir, each followed by its folder, in this order,
// in the shell's environment and working folder, and starts its reader with
// a share of `pending`. Fails with "Không tìm thấy động cơ tại {}." when the
// program is not a regular file, and with "Không khởi động được động cơ: {}"
// and the system's text when it cannot be started.
Result<EngineProcess> start_engine_process(const EnginePaths& paths, std::shared_ptr<PendingRequests> pending);

// How a bridge starts its engines: start_engine_process, or in tests a
// starter that also sets the moment the new engine is handed over.
using EngineStarter = std::function<Result<EngineProcess>(const EnginePaths&, std::shared_ptr<PendingRequests>)>;

// True once the engine can no longer answer: its output has ended, or the
// process has exited (or cannot be asked whether it has).
bool engine_has_ended(EngineProcess& engine);

// Kills the engine and waits a few seconds at most for it to go and for its
// reader to fail what was waiting on it and finish. An engine that has not
// gone by then is left to a background wait.
void stop_engine_process(EngineProcess engine);

}  // namespace clipmora
