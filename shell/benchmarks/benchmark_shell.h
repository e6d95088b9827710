#pragma once

// The built shell as the page drivers run it: installed in a temporary
// folder beside a bootstrap bundle whose page is the driver's own and which
// carries a copy of the real engine, started with its data folder there. The
// page reports what it measured through the engine's record_ui_log in the
// area "đo", which the driver reads back from the application log. Needs
// $DISPLAY.

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json_value.h"
#include "core/result.h"
#include "platform/process.h"
#include "testing/temp_folder.h"

namespace clipmora::benchmarks {

class BenchmarkShell {
 public:
  BenchmarkShell();
  // Kills the shell if it runs.
  ~BenchmarkShell();
  BenchmarkShell(const BenchmarkShell&) = delete;
  BenchmarkShell& operator=(const BenchmarkShell&) = delete;

  // The shell's data folder, where the asset scheme may read its
  // analysis-cache folder.
  std::filesystem::path data() const;

  // Starts the shell with `page` as its bundle's ui/index.html.
  Status start(std::string_view page);
  // Every report of the page so far, oldest first.
  std::vector<JsonValue> reports() const;
  // Waits at most `limit` until a report holds `member`; answers that
  // report. `seen` is called with every report as it comes, in order.
  std::optional<JsonValue> wait_for_report_with(std::string_view member, std::chrono::seconds limit,
                                                const std::function<void(const JsonValue&)>& seen = {}) const;

 private:
  testing::TempFolder root_;
  std::optional<ChildProcess> shell_;
};

}  // namespace clipmora::benchmarks
