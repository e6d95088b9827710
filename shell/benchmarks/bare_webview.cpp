// The floor of the shell's start-time benchmark: a bare GTK window with a
// WebKit view and nothing else, whose page reports its load event. Writes
// the wall-clock time of that event, in nanoseconds since the epoch and a
// line feed, to the file named by its argument, then ends.
//
// Usage: bare_webview <file>

#include <webkit2/webkit2.h>

#include <chrono>
#include <cstdio>
#include <fstream>

namespace {

constexpr const char* kPage =
    "<!doctype html><html lang=\"vi\"><head><meta charset=\"utf-8\"><title>Clipmora</title></head>"
    "<body><p>Trang</p><script>addEventListener('load', () => "
    "window.webkit.messageHandlers.loaded.postMessage(0));</script></body></html>";

const char* g_report = nullptr;

void on_loaded(WebKitUserContentManager*, WebKitJavascriptResult*, gpointer) {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  std::ofstream(g_report) << std::chrono::duration_cast<std::chrono::nanoseconds>(now).count() << '\n';
  gtk_main_quit();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: bare_webview <file>\n");
    return 64;
  }
  g_report = argv[1];
  gtk_init(&argc, &argv);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1440, 900);
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  g_signal_connect(content, "script-message-received::loaded", G_CALLBACK(on_loaded), nullptr);
  webkit_user_content_manager_register_script_message_handler(content, "loaded");
  GtkWidget* view = webkit_web_view_new_with_user_content_manager(content);
  gtk_container_add(GTK_CONTAINER(window), view);
  gtk_widget_show_all(window);
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), kPage, "about:blank");
  gtk_main();
  return 0;
}
