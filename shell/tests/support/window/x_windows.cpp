/*
 * Reads window state from the X server through one Xlib display connection. windows_of_process
 * walks the whole window tree depth first from the root. It keeps each window whose _NET_WM_PID
 * equals the pid and turns each viewable one into XWindowFacts: screen position, title, minimum
 * size and icon flag. Screenshots and single pixels are read from the root window at the window's
 * screen position, so whatever is stacked on top is captured as well. ask_to_close sends a
 * WM_DELETE_WINDOW client message and flushes it so that it leaves at once.
 */
#include "support/window/x_windows.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <gdk-pixbuf/gdk-pixbuf.h>

namespace clipmora::testing {

namespace {

// A property of 8-bit items (a text) or 32-bit items (longs, as Xlib hands them).
struct Property {
  std::vector<unsigned char> bytes;
  std::vector<long> longs;
  bool present = false;
};

// The length argument counts 32-bit units, so up to 4 MiB of the property is read in one request;
// anything left over in `remaining` is ignored.
Property read_property(Display* display, Window window, const char* name, Atom type) {
  Property property;
  Atom actual_type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long remaining = 0;
  unsigned char* data = nullptr;
  const Atom atom = XInternAtom(display, name, False);
  if (XGetWindowProperty(display, window, atom, 0, 1 << 20, False, type, &actual_type, &format, &count, &remaining,
                         &data) != Success ||
      data == nullptr) {
    return property;
  }
  property.present = actual_type != None;
  if (format == 8) property.bytes.assign(data, data + count);
  // Xlib stores format-32 items as C long even where long is 64 bits wide, so the buffer is read
  // as longs.
  if (format == 32) property.longs.assign(reinterpret_cast<long*>(data), reinterpret_cast<long*>(data) + count);
  XFree(data);
  return property;
}

// Pre-order and recursive, so nested children are listed as well as top-level windows; a window
// that vanished mid-walk fails XQueryTree and its subtree is skipped.
void collect(Display* display, Window window, std::vector<Window>& out) {
  Window root = 0;
  Window parent = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  if (XQueryTree(display, window, &root, &parent, &children, &count) == 0) return;
  for (unsigned int i = 0; i < count; ++i) {
    out.push_back(children[i]);
    collect(display, children[i], out);
  }
  if (children != nullptr) XFree(children);
}

}  // namespace

// The handler replaces Xlib's default one, which would end the test process on the first such
// error.
XConnection::XConnection() : display_(XOpenDisplay(nullptr)) {
  // Windows come and go while the tests walk the tree: a request about a
  // window that has just gone fails and is simply not answered.
  XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
}

XConnection::~XConnection() {
  if (display_ != nullptr) XCloseDisplay(display_);
}

int XConnection::screen_width() const { return DisplayWidth(display_, DefaultScreen(display_)); }
int XConnection::screen_height() const { return DisplayHeight(display_, DefaultScreen(display_)); }

std::optional<XWindowFacts> XConnection::facts(Window window) {
  XWindowAttributes attributes;
  // Unmapped windows, or windows with an unmapped ancestor, are not IsViewable and give nothing.
  if (XGetWindowAttributes(display_, window, &attributes) == 0 || attributes.map_state != IsViewable) {
    return std::nullopt;
  }
  XWindowFacts facts;
  facts.id = window;
  facts.width = attributes.width;
  facts.height = attributes.height;
  Window child = 0;
  // attributes.x and y are relative to the parent (often a frame), so the origin is translated to
  // root coordinates instead.
  XTranslateCoordinates(display_, window, DefaultRootWindow(display_), 0, 0, &facts.x, &facts.y, &child);
  Property name = read_property(display_, window, "_NET_WM_NAME", XInternAtom(display_, "UTF8_STRING", False));
  // The fallback accepts any type; when neither property exists the title stays empty.
  if (!name.present) name = read_property(display_, window, "WM_NAME", AnyPropertyType);
  facts.title.assign(name.bytes.begin(), name.bytes.end());
  XSizeHints hints{};
  long supplied = 0;
  // Only with the PMinSize flag are the minimums kept; otherwise both optionals stay empty.
  if (XGetWMNormalHints(display_, window, &hints, &supplied) != 0 && (hints.flags & PMinSize) != 0) {
    facts.min_width = hints.min_width;
    facts.min_height = hints.min_height;
  }
  facts.has_icon = read_property(display_, window, "_NET_WM_ICON", XA_CARDINAL).present;
  return facts;
}

std::vector<XWindowFacts> XConnection::windows_of_process(int pid) {
  std::vector<Window> all;
  collect(display_, DefaultRootWindow(display_), all);
  std::vector<XWindowFacts> found;
  for (Window window : all) {
    Property owner = read_property(display_, window, "_NET_WM_PID", XA_CARDINAL);
    // A missing _NET_WM_PID, or one that does not hold exactly one item, skips the window.
    if (owner.longs.size() != 1 || owner.longs[0] != pid) continue;
    if (auto seen = facts(window)) found.push_back(*seen);
  }
  return found;
}

void XConnection::ask_to_close(Window window) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  // With an empty event mask, X delivers the event to the client that created the window, which is
  // the program under test.
  XSendEvent(display_, window, False, NoEventMask, &event);
  XFlush(display_);
}

bool XConnection::save_screenshot(Window window, const std::filesystem::path& file) {
  XWindowAttributes attributes;
  if (XGetWindowAttributes(display_, window, &attributes) == 0) return false;
  // From the screen, so that what covers the window (a dialog) shows too.
  int x = 0;
  int y = 0;
  Window child = 0;
  XTranslateCoordinates(display_, window, DefaultRootWindow(display_), 0, 0, &x, &y, &child);
  // Reading a root area that reaches past the screen's edge fails, so a window partly off screen
  // gives a null image.
  XImage* image = XGetImage(display_, DefaultRootWindow(display_), x, y, static_cast<unsigned>(attributes.width),
                            static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
  if (image == nullptr) return false;
  // Rows may be padded, so each row starts at the row stride; a pixel is 3 bytes because there is
  // no alpha.
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, attributes.width, attributes.height);
  guchar* pixels = gdk_pixbuf_get_pixels(pixbuf);
  const int stride = gdk_pixbuf_get_rowstride(pixbuf);
  for (int y = 0; y < attributes.height; ++y) {
    for (int x = 0; x < attributes.width; ++x) {
      const unsigned long pixel = XGetPixel(image, x, y);
      guchar* out = pixels + y * stride + x * 3;
      // With the usual 24-bit masks (0xFF0000, 0xFF00, 0xFF) the shifts bring each channel into
      // 0..255; for example, pixel 0x336699 gives 0x33, 0x66 and 0x99.
      out[0] = static_cast<guchar>((pixel & image->red_mask) >> 16);
      out[1] = static_cast<guchar>((pixel & image->green_mask) >> 8);
      out[2] = static_cast<guchar>(pixel & image->blue_mask);
    }
  }
  XDestroyImage(image);
  const bool saved = gdk_pixbuf_save(pixbuf, file.c_str(), "png", nullptr, nullptr) != FALSE;
  g_object_unref(pixbuf);
  return saved;
}

std::optional<std::uint32_t> XConnection::pixel_at(Window window, int x, int y) {
  int screen_x = 0;
  int screen_y = 0;
  Window child = 0;
  // The point is window-relative; the call fails when the window and the root are on different
  // screens.
  if (XTranslateCoordinates(display_, window, DefaultRootWindow(display_), x, y, &screen_x, &screen_y, &child) == 0) {
    return std::nullopt;
  }
  XImage* image = XGetImage(display_, DefaultRootWindow(display_), screen_x, screen_y, 1, 1, AllPlanes, ZPixmap);
  if (image == nullptr) return std::nullopt;
  const unsigned long pixel = XGetPixel(image, 0, 0);
  // The same mask-and-shift as in save_screenshot, packed back together: 0x336699 stays 0x336699.
  const std::uint32_t rgb = static_cast<std::uint32_t>(((pixel & image->red_mask) >> 16) << 16 |
                                                       ((pixel & image->green_mask) >> 8) << 8 |
                                                       (pixel & image->blue_mask));
  XDestroyImage(image);
  return rgb;
}

}  // namespace clipmora::testing
