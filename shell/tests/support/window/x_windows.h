#pragma once

// What the window tests read from the X server, as a window manager or a
// person would see it: the top-level windows of a process, their title,
// geometry, size hints and icon; closing one as a window manager does;
// keeping a screenshot.

#include <X11/Xlib.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace clipmora::testing {

struct XWindowFacts {
  Window id = 0;
  std::string title;  // _NET_WM_NAME, else WM_NAME
  int x = 0;          // position on the screen
  int y = 0;
  int width = 0;
  int height = 0;
  std::optional<int> min_width;  // from WM_NORMAL_HINTS
  std::optional<int> min_height;
  bool has_icon = false;  // _NET_WM_ICON set
};

class XConnection {
 public:
  // Opens $DISPLAY; connected() is false when that fails.
  XConnection();
  ~XConnection();
  XConnection(const XConnection&) = delete;
  XConnection& operator=(const XConnection&) = delete;

  bool connected() const { return display_ != nullptr; }
  int screen_width() const;
  int screen_height() const;

  // The mapped windows whose _NET_WM_PID is `pid`.
  std::vector<XWindowFacts> windows_of_process(int pid);
  // Asks the window to close with WM_DELETE_WINDOW, as a window manager does
  // when its close button is pressed.
  void ask_to_close(Window window);
  // Writes what the window shows as a PNG file; false when it cannot.
  bool save_screenshot(Window window, const std::filesystem::path& file);
  // The colour shown at (x, y) of the window as 0xRRGGBB; none when the
  // window cannot be read.
  std::optional<std::uint32_t> pixel_at(Window window, int x, int y);

 private:
  std::optional<XWindowFacts> facts(Window window);
  Display* display_ = nullptr;
};

}  // namespace clipmora::testing
