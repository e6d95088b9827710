#pragma once

// The application's window: a GTK window of the configured title, size,
// minimum size and icon, centred when asked, holding one web view whose
// navigations stay on the shell's pages (page_origin.h), and which never
// goes back to the loading page once it has shown the interface.

#include <webkit2/webkit2.h>

#include <string_view>

#include "desktop/app_configuration.h"

namespace clipmora {

struct AppWindow {
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;
};

// Makes the window (not shown yet). The web view refuses navigations and new
// windows to anything but the shell's pages, also a file dropped on it.
AppWindow create_app_window(const WindowConfiguration& window, std::string_view icon_png, WebKitWebContext* context,
                            WebKitUserContentManager* content);

// The icon decoded from PNG bytes; null when the bytes are no image.
GdkPixbuf* decode_window_icon(std::string_view png);

}  // namespace clipmora
