#pragma once

// What the desktop framework is told about the application before it is
// built: its identity, its one window, the policy of the loading page, the
// asset folders and the loading page itself.

#include <string>

namespace clipmora {

struct WindowConfiguration {
  std::string label;  // how the shell finds the window ("main")
  std::string title;
  int width = 0;  // logical pixels
  int height = 0;
  int min_width = 0;
  int min_height = 0;
  bool centered = false;
  bool file_drop = false;     // the web view handles dropped files
  bool zoom_hotkeys = false;  // browser zoom shortcuts
  bool developer_tools = false;
};

struct AppConfiguration {
  std::string product_name;
  std::string version;
  std::string identifier;  // names the data and configuration folders
  std::string authors;
  std::string description;
  WindowConfiguration window;
  // Sent with the embedded loading page.
  std::string content_security_policy;
  // The embedded loading page, shown until the setup hook navigates away.
  std::string loading_page_html;
  // PNG bytes of the window icon; empty: no icon of its own.
  std::string window_icon_png;
};

}  // namespace clipmora
