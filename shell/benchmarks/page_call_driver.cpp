// How long one engine_call takes as a page sees it: the shell's page calls
// the real engine's get_app_info 1,000 times, one after another (each call
// waits for the answer of the one before), and then as many at once, and
// prints the time per call of both.
//
// The page makes the calls on its load event and reports the times
// (benchmark_shell.h). Needs $DISPLAY.
//
// Usage: page_call_driver [calls]

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "benchmark_shell.h"

namespace {

using namespace clipmora;

constexpr std::chrono::seconds kLimit{300};

std::string page(int calls) {
  return R"(<!doctype html><html lang="vi"><head><meta charset="utf-8"><title>Clipmora</title></head>
<body><p>Đo lệnh</p><script>
"use strict";
const call = () => window.clipmora.invoke("engine_call",
    {method: "get_app_info", params: null, events: new window.clipmora.Channel(() => {})});
addEventListener("load", async () => {
  const calls = )" + std::to_string(calls) + R"(;
  await call();  // the engine starts on the first call
  let started = performance.now();
  for (let i = 0; i < calls; ++i) await call();
  const oneByOne = (performance.now() - started) / calls;
  started = performance.now();
  await Promise.all(Array.from({length: calls}, call));
  const atOnce = (performance.now() - started) / calls;
  await window.clipmora.invoke("engine_call", {method: "record_ui_log",
      params: {level: "info", area: "đo", message: JSON.stringify({oneByOne, atOnce})},
      events: new window.clipmora.Channel(() => {})});
});
</script></body></html>)";
}

}  // namespace

int main(int argc, char** argv) {
  if (std::getenv("DISPLAY") == nullptr) {
    std::fprintf(stderr, "page_call_driver needs an X display ($DISPLAY)\n");
    return 2;
  }
  const int calls = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1000;
  benchmarks::BenchmarkShell shell;
  if (Status started = shell.start(page(calls)); !started) {
    std::fprintf(stderr, "cannot start the shell: %s\n", started.error().c_str());
    return 1;
  }
  const auto report = shell.wait_for_report_with("atOnce", kLimit);
  if (!report) {
    std::fprintf(stderr, "the page reported nothing within %lld s\n", static_cast<long long>(kLimit.count()));
    return 1;
  }
  std::printf("get_app_info from the page through the shell to the engine, %d calls:\n", calls);
  std::printf("  one after another  %.3f ms per call\n", (*report)["oneByOne"].get<double>());
  std::printf("  all at once        %.3f ms per call\n", (*report)["atOnce"].get<double>());
  return 0;
}
