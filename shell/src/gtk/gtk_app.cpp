/*
 * Runs the GTK and WebKitGTK desktop. run_gtk_app starts GTK, resolves the folders and builds one
 * GtkDesktop. Its open() wires up the web context, the injected page script, the script message
 * handler and the window before the main loop starts. Page messages arrive in on_script_message
 * and pass through PageCalls. Each invocation is tried first against the framework commands and
 * then against the definition's handler. Answers are queued in the PageMessenger, which wakes the
 * loop to evaluate them in the view. After the loop, finish() closes the messenger and fires the
 * exit event, and the process then ends or restarts.
 */
#include "gtk/gtk_app.h"

#include <webkit2/webkit2.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "core/message_format.h"
#include "desktop/app_folders.h"
#include "gtk/app_window.h"
#include "gtk/framework_commands.h"
#include "gtk/page_calls.h"
#include "gtk/page_messages.h"
#include "gtk/page_messenger.h"
#include "gtk/page_origin.h"
#include "gtk/uri_schemes.h"
#include "platform/process_exit.h"
#include "platform/program_restart.h"

namespace clipmora {

namespace {

// Turns line breaks into spaces so that every message stays one line on standard error. It flushes
// at once because the process may end right after without unwinding.
void print_line(std::string text) {
  for (char& c : text) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  std::fprintf(stderr, "%s\n", text.c_str());
  std::fflush(stderr);
}

// Held by a shared_ptr so that queued delivery callbacks can keep only a weak reference. The GTK
// signal handlers get a raw this instead, which stays valid because run_gtk_app never returns and
// never destroys the desktop.
class GtkDesktop : public DesktopApp, public std::enable_shared_from_this<GtkDesktop> {
 public:
  GtkDesktop(AppDefinition definition, AppConfiguration configuration, AppFolders folders)
      : definition_(std::move(definition)), configuration_(std::move(configuration)), folders_(std::move(folders)) {}

  const AppFolders& folders() const override { return folders_; }
  ManagedState& state() override { return state_; }

  // There is one window, so only the configured label matches. It matches only while the window
  // exists, because on_window_destroyed clears window_.
  bool has_window(std::string_view label) const override {
    return window_.window != nullptr && label == configuration_.window.label;
  }

  Status navigate(std::string_view label, std::string_view url) override {
    if (!has_window(label)) return fail(fill_message("Không có cửa sổ {}.", {label}));
    if (!is_shell_page(url)) return fail(fill_message("Cửa sổ không được mở địa chỉ {}.", {url}));
    webkit_web_view_load_uri(window_.view, std::string(url).c_str());
    return {};
  }

  // The code is stored first so that finish() returns it. The quit runs from an idle source, not
  // inside the caller's stack. g_idle_add may be called from any thread, and exit_code_ is atomic.
  void exit(int code) override {
    exit_code_ = code;
    g_idle_add(
        [](gpointer) -> gboolean {
          gtk_main_quit();
          return G_SOURCE_REMOVE;
        },
        nullptr);
  }

  // The flag is set before the quit is queued, so run_gtk_app sees it after the loop and restarts
  // instead of exiting.
  void restart() override {
    restart_asked_ = true;
    exit(0);
  }

  // Builds the web context, the window and the page road; shows the window
  // with the loading page.
  void open() {
    // The initial state is filled in before any scheme handler or page call can reach it.
    if (definition_.initial_state) definition_.initial_state(state_);
    std::weak_ptr<GtkDesktop> self = weak_from_this();
    // The wake callback holds only a weak reference, so a queued wake never keeps the desktop
    // alive.
    messenger_ = std::make_shared<PageMessenger>([self] { wake_for_delivery(self); });
    calls_ = std::make_unique<PageCalls>(messenger_);

    context_ = webkit_web_context_new();
    for (auto& scheme : definition_.schemes) {
      register_uri_scheme(context_, scheme.name, std::move(scheme.handler), scheme.opens_files);
    }
    // The handler captures its own copy of the configuration, so it does not depend on this
    // object.
    register_uri_scheme(context_, kLoadingPageScheme, [configuration = configuration_](std::string_view) {
      return loading_page_response(configuration);
    });

    content_ = webkit_user_content_manager_new();
    const std::string script(page_script());
    const gchar* pages[] = {"runtime://localhost/*", "loading://localhost/*", nullptr};
    WebKitUserScript* user_script = webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                           WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, pages, nullptr);
    webkit_user_content_manager_add_script(content_, user_script);
    webkit_user_script_unref(user_script);
    const std::string handler_name(kPageMessageHandler);
    webkit_user_content_manager_register_script_message_handler(content_, handler_name.c_str());
    // The detailed signal name limits the callback to messages sent to this handler's name.
    g_signal_connect(content_, ("script-message-received::" + handler_name).c_str(), G_CALLBACK(on_script_message),
                     this);

    window_ = create_app_window(configuration_.window, configuration_.window_icon_png, context_, content_);
    g_signal_connect(window_.window, "destroy", G_CALLBACK(on_window_destroyed), this);
    // Only load-changed starts the setup, once the loading page has finished loading.
    g_signal_connect(window_.view, "load-changed", G_CALLBACK(on_load_changed), this);
    webkit_web_view_load_uri(window_.view, std::string(kLoadingPageUrl).c_str());
    gtk_widget_show_all(window_.window);
  }

  // After the event loop: nothing reaches the page any more; the exit run
  // event; the exit code.
  int finish() {
    messenger_->close();
    if (definition_.run_event_handler) definition_.run_event_handler(*this, RunEvent::exit);
    return exit_code_;
  }

  bool restart_asked() const { return restart_asked_; }

 private:
  // The page's answers and messages go ahead of the work of the main loop's
  // usual priority, the files' answers and the reads of their bodies among
  // it: while the page loads many images, a call's answer waits for none of
  // theirs.
  static void wake_for_delivery(const std::weak_ptr<GtkDesktop>& self) {
    // The weak_ptr is copied to the heap for the idle source. The destroy notify deletes it after
    // the callback runs, including when the desktop is already gone.
    g_idle_add_full(
        G_PRIORITY_HIGH,
        [](gpointer data) -> gboolean {
          if (auto desktop = static_cast<std::weak_ptr<GtkDesktop>*>(data)->lock()) desktop->deliver_queued();
          return G_SOURCE_REMOVE;
        },
        new std::weak_ptr<GtkDesktop>(self), [](gpointer data) { delete static_cast<std::weak_ptr<GtkDesktop>*>(data); });
  }

  bool showing_shell_page() const {
    if (window_.view == nullptr) return false;
    const gchar* uri = webkit_web_view_get_uri(window_.view);
    return uri != nullptr && is_shell_page(uri);
  }

  void deliver_queued() {
    messenger_->drain([this](const std::string& script) {
      // Scripts drained while the view shows a page other than a shell page are dropped, not kept
      // for later.
      if (!showing_shell_page()) return;
      webkit_web_view_evaluate_javascript(window_.view, script.c_str(), static_cast<gssize>(script.size()), nullptr,
                                          nullptr, nullptr, nullptr, nullptr);
    });
  }

  void receive(const std::string& text) {
    // Messages from any page that is not a shell page are ignored before they are parsed.
    if (!showing_shell_page()) return;
    Status received = calls_->receive(text, [this](Invocation& invocation) { run(invocation); });
    if (!received) print_line(fill_message("Bỏ qua thông điệp không hợp lệ của trang: {}", {received.error()}));
  }

  void run(Invocation& invocation) {
    const FrameworkCommands framework{configuration_, definition_.dialogs, GTK_WINDOW(window_.window)};
    if (answer_framework_command(framework, invocation)) return;
    // Copies are taken before the handler runs. The refusal then still has the command name and an
    // answer whatever the handler does with the invocation.
    const std::string command = invocation.command;
    InvocationAnswer unanswered = invocation.answer;
    if (definition_.command_handler && definition_.command_handler(*this, invocation)) return;
    unanswered(fail(fill_message("Không có lệnh {}.", {command})));
  }

  void run_setup() {
    if (definition_.setup) {
      Status set_up = definition_.setup(*this);
      if (!set_up) {
        // A failed setup prints its error and quits with status 1, and the ready event is never
        // fired.
        print_line(set_up.error());
        exit_code_ = 1;
        gtk_main_quit();
        return;
      }
    }
    if (definition_.run_event_handler) definition_.run_event_handler(*this, RunEvent::ready);
  }

  static void on_script_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
    JSCValue* value = webkit_javascript_result_get_js_value(result);
    // Non-string messages are dropped without any answer.
    if (!jsc_value_is_string(value)) return;
    gchar* text = jsc_value_to_string(value);
    static_cast<GtkDesktop*>(data)->receive(text);
    g_free(text);
  }

  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    auto* desktop = static_cast<GtkDesktop*>(data);
    // Only the first finished load starts the setup. Later loads, such as the setup's own
    // navigation, do not run it again.
    if (event != WEBKIT_LOAD_FINISHED || desktop->setup_started_) return;
    desktop->setup_started_ = true;
    // Not from inside WebKit's signal: the setup hook navigates the view.
    g_idle_add(
        [](gpointer self) -> gboolean {
          static_cast<GtkDesktop*>(self)->run_setup();
          return G_SOURCE_REMOVE;
        },
        desktop);
  }

  static void on_window_destroyed(GtkWidget*, gpointer data) {
    auto* desktop = static_cast<GtkDesktop*>(data);
    desktop->messenger_->close();
    // Clearing window_ makes has_window and showing_shell_page false, so nothing is evaluated in
    // the destroyed view.
    desktop->window_ = {};
    gtk_main_quit();
  }

  AppDefinition definition_;
  AppConfiguration configuration_;
  AppFolders folders_;
  ManagedState state_;
  std::shared_ptr<PageMessenger> messenger_;
  std::unique_ptr<PageCalls> calls_;
  WebKitWebContext* context_ = nullptr;
  WebKitUserContentManager* content_ = nullptr;
  AppWindow window_;
  bool setup_started_ = false;
  std::atomic<int> exit_code_{0};
  std::atomic<bool> restart_asked_{false};
};

}  // namespace

void run_gtk_app(int argc, char** argv, AppDefinition definition, AppConfiguration configuration) {
  // GTK takes its own options out of argv; a restart passes them again.
  std::vector<std::string> arguments(argv, argv + argc);
  // gtk_init_check returns FALSE when no display can be opened. It rewrites argc and argv, which
  // is why the unchanged arguments were copied first.
  if (gtk_init_check(&argc, &argv) == FALSE) {
    print_line("Không khởi động được giao diện: không mở được màn hình.");
    exit_process(1);
  }
  auto folders = resolve_app_folders(configuration.identifier);
  if (!folders) {
    print_line(folders.error());
    exit_process(1);
  }
  g_set_application_name(configuration.product_name.c_str());
  auto desktop = std::make_shared<GtkDesktop>(std::move(definition), std::move(configuration), *folders);
  desktop->open();
  gtk_main();
  const int code = desktop->finish();
  if (!desktop->restart_asked()) exit_process(code);

  // restart_this_program returns only when the restart failed, so its error is printed and the
  // process ends with status 1.
  Status restarted = restart_this_program(arguments);
  print_line(fill_message("Không khởi động lại được ứng dụng: {}", {restarted.error()}));
  exit_process(1);
}

}  // namespace clipmora
