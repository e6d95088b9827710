#pragma once

// The one interface between the shell's logic and the desktop it runs on:
// a window with a web view, custom URI schemes, commands called by the page,
// channels back to it, the application's folders, exit and restart. The
// GTK/WebKitGTK application implements it; tests use a fake without a
// window. Nothing above this interface touches GTK or WebKit.
//
// Threads: the setup hook, the command handler, the handlers of schemes
// that open no files and run events are called on the main thread. Channel
// messages and command answers may be given from any thread; they reach the
// page in the order given.

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "desktop/invocation.h"
#include "desktop/managed_state.h"
#include "desktop/scheme_response.h"

namespace clipmora {

// The address of the runtime interface. Custom schemes keep their own origin
// in WebKitGTK (runtime://localhost), where the Windows web view reaches them
// at http://runtime.localhost/.
inline constexpr std::string_view kRuntimeIndexUrl = "runtime://localhost/index.html";

// The application's folders, as the framework's path facility resolves them.
struct AppFolders {
  std::filesystem::path data;       // A: $XDG_DATA_HOME/<identifier>
  std::filesystem::path config;     // C: the same folder as A (one folder on every platform the shell serves)
  std::filesystem::path resources;  // R: the folder of the shell's executable
};

class DesktopApp {
 public:
  virtual ~DesktopApp() = default;

  virtual const AppFolders& folders() const = 0;
  virtual ManagedState& state() = 0;
  // True when a window of this label exists.
  virtual bool has_window(std::string_view label) const = 0;
  // Loads `url` in the window's web view; fails with the framework's text.
  virtual Status navigate(std::string_view label, std::string_view url) = 0;
  // Ends the event loop; the process then ends with `code` after the exit
  // run event has been handled. Callable from any thread.
  virtual void exit(int code) = 0;
  // Ends the event loop like exit(0), then starts the shell's executable
  // again with the same arguments. Callable from any thread.
  virtual void restart() = 0;
};

enum class RunEvent {
  ready,  // the event loop runs, after the setup hook
  exit,   // the last event: every window has closed or exit() was asked
};

// Everything registered before the application is built, in the order the
// shell registers it.
struct AppDefinition {
  struct Scheme {
    std::string name;
    SchemeHandler handler;
    // The handler opens files (it answers with FileBody). It is then called
    // on worker threads, several at once, and a bounded number of its
    // answers hold a file or a body in memory at a time; the other requests
    // wait for their turn, in order, before the handler sees them. Answers
    // from memory (the runtime scheme) never wait for such turns.
    bool opens_files = false;
  };
  std::vector<Scheme> schemes;
  bool dialogs = false;  // the native open and save dialogs
  // State registered before the application exists (the updater gate).
  std::function<void(ManagedState&)> initial_state;
  // Runs once on the main thread before the page of any slot is shown; an
  // error ends the start.
  std::function<Status(DesktopApp&)> setup;
  // Offered every invocation of a command the framework does not answer
  // itself; answers false for a name it does not know, which the framework
  // then refuses with "Không có lệnh {}.".
  std::function<bool(DesktopApp&, Invocation&)> command_handler;
  std::function<void(DesktopApp&, RunEvent)> run_event_handler;
};

}  // namespace clipmora
