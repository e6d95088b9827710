#pragma once

// The setup hook: at every start it settles the runtime slots (seed, keep,
// trial boot or roll back), then wires the shell to the active slot: the
// runtime status, the engine's paths, the interface folder of the runtime
// scheme, the engine bridge and the shell state for the commands, and the
// main window, which it points at the slot's interface.

#include "core/result.h"
#include "desktop/desktop_app.h"
#include "scheme/ui_dir_cell.h"

namespace clipmora {

// Runs once on the main thread before any slot's page is shown. The bundles
// live in `<A>/bundles`, the bootstrap bundle in `<R>/bundle-bootstrap`;
// another shell at work on them (starting too, or installing an update) is
// waited for, at most kRuntimeSlotsPatience. The engine is not started here;
// the first request starts it. Fails with the slot store's texts (the
// waiting one included), or "Không tìm thấy cửa sổ chính.", or the desktop's
// navigation error; the start then ends.
Status setup_runtime(DesktopApp& app, UiDirCell& ui);

}  // namespace clipmora
