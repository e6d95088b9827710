// The GTK application the window tests start as a child process, one per
// test (GTK starts once per process). It runs run_gtk_app with a small
// definition of its own:
//   - scheme `runtime` serves <folder>/pages, scheme `asset` <folder>/assets
//     (its files as open files, as the shell's asset scheme answers); each
//     request is printed as "scheme <uri>";
//   - commands (each call printed as "command <name> <args>"): report
//     (prints "report <args>"), echo, fail, count (sends `n` channel
//     messages from another thread, then answers), hold (keeps its call
//     until release, which sends each held call's `n` channel messages and
//     answers it, in the order they were held), navigate, quit, restart,
//     and stand-ins for the shell's get_runtime_status, mark_runtime_healthy
//     (a status awaiting its confirmation) and engine_call (one progress
//     event, then {method, version}; params {"answer": …} are answered with
//     it, and params {"hold": n, "failure": text} keep the call as `hold`
//     does, answered at release with the failure when it names one);
//   - the setup hook prints "setup" and navigates to the runtime index with
//     the number of this start (?start=1, 2 after a restart), fails in the
//     scenario "setup-fails", and leaves the loading page shown in the
//     scenario "stay-on-loading-page";
//   - run events are printed as "run-event ready" / "run-event exit".
// Usage: window_test_app <scenario> <folder>. The configuration is the
// shell's own (identity, window, policy, loading page); the scenario
// "loading-probe" adds an inline script to the loading page that reports its
// text, under a policy that admits it.

#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>
#include <unistd.h>

#include "core/base64.h"
#include "core/json_value.h"
#include "desktop/invocation.h"
#include "gtk/gtk_app.h"
#include "platform/environment.h"
#include "platform/files.h"

// GTK, GLib and fontconfig keep caches for the life of the process, which
// the leak checker reports at exit; this program only drives a window.
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }

namespace clipmora {
namespace {

void print(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

std::string content_type(const std::filesystem::path& file) {
  const auto extension = file.extension().string();
  if (extension == ".html") return "text/html; charset=utf-8";
  if (extension == ".js") return "text/javascript; charset=utf-8";
  if (extension == ".json") return "application/json; charset=utf-8";
  if (extension == ".png") return "image/png";
  return "application/octet-stream";
}

// How a folder scheme hands over a file: its bytes, or the open file itself
// as the shell's asset scheme does.
enum class FileAnswer { bytes, open_file };

// The file's body; none when it cannot be read.
std::optional<SchemeBody> file_body(const std::filesystem::path& file, FileAnswer answer) {
  if (answer == FileAnswer::bytes) {
    auto bytes = read_file_bytes(file);
    if (!bytes) return std::nullopt;
    return std::move(bytes).value();
  }
  auto open = open_regular_file_for_reading(file);
  if (!open) return std::nullopt;
  auto length = open_file_size(open->get());
  if (!length) return std::nullopt;
  return FileBody{std::move(open).value(), *length};
}

// Serves <root>/<path of the URI>, query left off.
SchemeHandler folder_scheme(std::filesystem::path root, std::string prefix, FileAnswer answer) {
  return [root = std::move(root), prefix = std::move(prefix), answer](std::string_view uri) {
    print("scheme " + std::string(uri));
    std::string path(uri.substr(uri.starts_with(prefix) ? prefix.size() : uri.size()));
    path = path.substr(0, path.find_first_of("?#"));
    std::optional<SchemeBody> body;
    if (!path.empty() && path.find("..") == std::string::npos) body = file_body(root / path, answer);
    if (!body) return SchemeResponse{404, {{"Content-Type", "text/plain; charset=utf-8"}}, "không có"};
    return SchemeResponse{200, {{"Content-Type", content_type(path)}}, std::move(*body)};
  };
}

// A 2x2 red PNG.
constexpr std::string_view kIconBase64 =
    "iVBORw0KGgoAAAANSUhEUgAAAAIAAAACCAIAAAD91JpzAAAAEElEQVR4nGP4z8AARAwQCgAf7gP9i18U1AAAAABJRU5ErkJggg==";

AppConfiguration shell_configuration(const std::string& scenario) {
  AppConfiguration configuration;
  configuration.product_name = "Clipmora";
  configuration.version = "0.2.0";
  configuration.identifier = "com.tevanor.clipmora";
  configuration.window = {"main", "Clipmora", 1440, 900, 1080, 700, true, true, false, false};
  configuration.content_security_policy =
      "default-src 'self'; img-src 'self' asset: http://asset.localhost; style-src 'self' 'unsafe-inline'; "
      "connect-src 'self' ipc: http://ipc.localhost";
  configuration.window_icon_png = decode_base64(kIconBase64).value_or("");
  std::string extra;
  if (scenario == "loading-probe") {
    configuration.content_security_policy = "default-src 'self' 'unsafe-inline'";
    extra = "<script>window.clipmora.invoke('report', {loadingText: document.body.innerText.trim()});</script>";
  } else if (scenario == "loading-policy") {
    extra =
        "<img src=\"runtime://localhost/blocked.png\"><img src=\"asset://localhost/allowed.png\">"
        "<script>window.clipmora.invoke('report', {inlineScript: 'ran'});</script>";
  }
  configuration.loading_page_html =
      "<!DOCTYPE html><html lang=\"vi\"><head><meta charset=\"UTF-8\"><meta name=\"viewport\" "
      "content=\"width=device-width, initial-scale=1.0\"><title>Clipmora</title></head><body><p>Đang nạp giao diện "
      "ứng dụng…</p>" +
      extra + "</body></html>";
  return configuration;
}

JsonValue runtime_status(bool pending) {
  return {{"shellVersion", "0.2.0"}, {"runtimeVersion", "0.2.0"}, {"activeSlot", "a"},
          {"pendingHealthCheck", pending}, {"developmentMode", false}};
}

// The calls that `hold` keeps until `release`; both run on the main thread.
struct HeldCall {
  Channel events;
  int n = 0;
  InvocationAnswer answer;
  std::string failure;  // the answer at release when not empty
};
std::vector<HeldCall> held_calls;

bool handle_command(DesktopApp& app, Invocation& invocation) {
  const std::string& command = invocation.command;
  print("command " + command + " " + invocation.args.dump());
  if (command == "get_runtime_status") {
    invocation.answer(runtime_status(true));
  } else if (command == "mark_runtime_healthy") {
    invocation.answer(runtime_status(false));
  } else if (command == "engine_call") {
    auto events = channel_argument(invocation, "events");
    const JsonValue params = invocation.args.value("params", JsonValue());
    if (params.is_object() && params.contains("hold") && events) {
      held_calls.push_back(HeldCall{*events, params.value("hold", 0), invocation.answer, params.value("failure", "")});
      return true;
    }
    if (events) (void)events->send({{"stage", "probing"}, {"percent", 50}});
    if (params.is_object() && params.contains("answer")) {
      invocation.answer(params["answer"]);
    } else {
      invocation.answer(JsonValue({{"method", invocation.args.value("method", "")}, {"version", "0.2.21"}}));
    }
  } else if (command == "report") {
    print("report " + invocation.args.dump());
    invocation.answer(JsonValue(nullptr));
  } else if (command == "echo") {
    invocation.answer(invocation.args);
  } else if (command == "fail") {
    invocation.answer(fail("Lỗi thử nghiệm."));
  } else if (command == "count") {
    auto channel = channel_argument(invocation, "events");
    if (!channel) {
      invocation.answer(channel.failure());
      return true;
    }
    const auto n = invocation.args.value("n", 0);
    std::thread([channel = *channel, n, answer = invocation.answer] {
      for (int i = 0; i < n; ++i) (void)channel.send(JsonValue(i));
      answer(JsonValue({{"sent", n}}));
    }).detach();
  } else if (command == "hold") {
    auto channel = channel_argument(invocation, "events");
    if (!channel) {
      invocation.answer(channel.failure());
      return true;
    }
    held_calls.push_back(HeldCall{*channel, invocation.args.value("n", 0), invocation.answer, {}});
  } else if (command == "release") {
    for (const auto& held : held_calls) {
      for (int i = 0; i < held.n; ++i) (void)held.events.send(JsonValue(i));
      held.answer(held.failure.empty() ? Result<JsonValue>(JsonValue({{"sent", held.n}}))
                                       : Result<JsonValue>(fail(held.failure)));
    }
    held_calls.clear();
    invocation.answer(JsonValue(nullptr));
  } else if (command == "navigate") {
    Status navigated = app.navigate("main", invocation.args.value("url", ""));
    invocation.answer(navigated ? Result<JsonValue>(JsonValue(nullptr)) : Result<JsonValue>(navigated.failure()));
  } else if (command == "quit") {
    app.exit(invocation.args.value("code", 0));
    invocation.answer(JsonValue(nullptr));
  } else if (command == "restart") {
    app.restart();
    invocation.answer(JsonValue(nullptr));
  } else {
    return false;
  }
  return true;
}

int run(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: window_test_app <scenario> <folder>\n");
    return 64;
  }
  const std::string scenario = argv[1];
  const std::filesystem::path folder = argv[2];
  // Everything WebKit and the application keep goes into the test's folder.
  set_environment_variable("XDG_DATA_HOME", (folder / "data").string());
  set_environment_variable("XDG_CACHE_HOME", (folder / "cache").string());
  set_environment_variable("XDG_CONFIG_HOME", (folder / "config").string());
  // No desktop services: without a session bus address GLib would start a
  // session bus (and GTK the accessibility bus) of its own that outlive the
  // test; this address leads nowhere, so those connections fail at once.
  set_environment_variable("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (folder / "no-session-bus").string());
  set_environment_variable("NO_AT_BRIDGE", "1");
  set_environment_variable("GSETTINGS_BACKEND", "memory");
  // Which start of this test this is (a restart starts the program again).
  const std::filesystem::path starts_file = folder / "starts";
  auto earlier = read_file_bytes(starts_file);
  const int start = static_cast<int>(earlier ? earlier->size() : 0) + 1;
  (void)write_file_bytes(starts_file, std::string(static_cast<std::size_t>(start), '+'));
  print("start " + std::to_string(start));

  AppDefinition definition;
  definition.schemes.push_back({"runtime", folder_scheme(folder / "pages", "runtime://localhost/", FileAnswer::bytes)});
  definition.schemes.push_back(
      {"asset", folder_scheme(folder / "assets", "asset://localhost/", FileAnswer::open_file), true});
  definition.dialogs = true;
  definition.setup = [scenario, start](DesktopApp& app) -> Status {
    print("setup");
    if (scenario == "setup-fails") return fail("Thiết lập thử nghiệm thất bại.");
    if (scenario == "stay-on-loading-page") return {};
    return app.navigate("main", "runtime://localhost/index.html?start=" + std::to_string(start));
  };
  definition.command_handler = handle_command;
  definition.run_event_handler = [](DesktopApp&, RunEvent event) {
    print(event == RunEvent::ready ? "run-event ready" : "run-event exit");
  };
  run_gtk_app(argc, argv, std::move(definition), shell_configuration(scenario));
}

}  // namespace
}  // namespace clipmora

int main(int argc, char** argv) { return clipmora::run(argc, argv); }
