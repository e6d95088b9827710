/*
 * Builds the GTK window and its web view, and holds the view's navigations to the shell's pages. A
 * one-way flag stored on the view records that a page outside the loading origin has committed.
 * From then on the policy handler refuses navigations back to the loading page. New-window
 * requests are refused outright.
 */
#include "gtk/app_window.h"

#include <string_view>

#include "gtk/page_origin.h"

namespace clipmora {

namespace {

// Set on a view once it has shown a page other than the loading page.
constexpr char kLeftLoadingPageKey[] = "clipmora-left-loading-page";

// The flag is plain object data on the view, set once by on_load_changed and never cleared, so it
// lives as long as the view.
bool left_loading_page(WebKitWebView* view) { return g_object_get_data(G_OBJECT(view), kLeftLoadingPageKey) != nullptr; }

// The shell's pages the view may go to: the loading page only until the
// interface has been shown, so that neither the interface's own history
// (the loading page lies behind it) nor an address leads back to it, where
// the window would stay until the application starts again.
bool may_show(WebKitWebView* view, const gchar* uri) {
  if (uri == nullptr || !is_shell_page(uri)) return false;
  // With the flag unset, a navigation to the loading origin is allowed; once another page has
  // committed, the same navigation is ignored, while other shell pages still pass.
  return !std::string_view(uri).starts_with(kLoadingOriginPrefix) || !left_loading_page(view);
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
  // Only a committed load counts, so a navigation that starts but fails or is refused does not set
  // the flag; once the flag is set, the handler does nothing.
  if (event != WEBKIT_LOAD_COMMITTED || left_loading_page(view)) return;
  const gchar* uri = webkit_web_view_get_uri(view);
  if (uri != nullptr && !std::string_view(uri).starts_with(kLoadingOriginPrefix)) {
    g_object_set_data(G_OBJECT(view), kLeftLoadingPageKey, GINT_TO_POINTER(1));
  }
}

gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
      WebKitNavigationAction* action =
          webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
      const gchar* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
      if (may_show(view, uri)) {
        webkit_policy_decision_use(decision);
      } else {
        webkit_policy_decision_ignore(decision);
      }
      // TRUE tells WebKit the decision was made here; other decision types return FALSE and get
      // WebKit's default.
      return TRUE;
    }
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
      webkit_policy_decision_ignore(decision);
      return TRUE;
    default:
      return FALSE;
  }
}

WebKitSettings* view_settings(const WindowConfiguration& window) {
  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_enable_javascript(settings, TRUE);
  webkit_settings_set_enable_developer_extras(settings, window.developer_tools ? TRUE : FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  return settings;
}

}  // namespace

GdkPixbuf* decode_window_icon(std::string_view png) {
  if (png.empty()) return nullptr;
  // The loader is told the data is PNG, so bytes of another format fail instead of being guessed.
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
  if (loader == nullptr) return nullptr;
  const bool written = gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(png.data()), png.size(),
                                               nullptr) != FALSE;
  const bool closed = gdk_pixbuf_loader_close(loader, nullptr) != FALSE;
  GdkPixbuf* icon = nullptr;
  // The icon counts only when both the write and the close, which finishes decoding, succeeded.
  if (written && closed) {
    icon = gdk_pixbuf_loader_get_pixbuf(loader);
    // The pixbuf belongs to the loader, so a reference is taken before the loader is released; the
    // caller owns the returned one.
    if (icon != nullptr) g_object_ref(icon);
  }
  g_object_unref(loader);
  return icon;
}

AppWindow create_app_window(const WindowConfiguration& window, std::string_view icon_png, WebKitWebContext* context,
                            WebKitUserContentManager* content) {
  AppWindow made;
  made.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* gtk_window = GTK_WINDOW(made.window);
  gtk_window_set_title(gtk_window, window.title.c_str());
  gtk_window_set_default_size(gtk_window, window.width, window.height);
  GdkGeometry geometry{};
  geometry.min_width = window.min_width;
  geometry.min_height = window.min_height;
  gtk_window_set_geometry_hints(gtk_window, nullptr, &geometry, GDK_HINT_MIN_SIZE);
  if (window.centered) gtk_window_set_position(gtk_window, GTK_WIN_POS_CENTER);
  if (GdkPixbuf* icon = decode_window_icon(icon_png)) {
    gtk_window_set_icon(gtk_window, icon);
    // gtk_window_set_icon takes its own reference, so the decoded one is dropped here.
    g_object_unref(icon);
  }

  WebKitSettings* settings = view_settings(window);
  made.view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager",
                                           content, "settings", settings, nullptr));
  // The view holds its own reference to the settings, so this one is released.
  g_object_unref(settings);
  g_signal_connect(made.view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
  g_signal_connect(made.view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
  // Without it a file dropped on the page is not offered to the page either.
  if (!window.file_drop) gtk_drag_dest_unset(GTK_WIDGET(made.view));
  gtk_container_add(GTK_CONTAINER(made.window), GTK_WIDGET(made.view));
  return made;
}

}  // namespace clipmora
