#include "startup/app_context.h"

#include "slots/versions.h"
#include "startup/window_icon.h"

namespace clipmora {

namespace {

// The loading page: no script, no style sheet, no image.
constexpr std::string_view kLoadingPage =
    "<!doctype html>\n"
    "<html lang=\"vi\">\n"
    "  <head>\n"
    "    <meta charset=\"UTF-8\" />\n"
    "    <meta name=\"viewport\" content=\"width=device-width, initial-scale=1.0\" />\n"
    "    <title>Clipmora</title>\n"
    "  </head>\n"
    "  <body>\n"
    "    <p>Đang nạp giao diện ứng dụng…</p>\n"
    "  </body>\n"
    "</html>";

// Scripts and everything else only from the page's own origin; images also
// from the asset scheme; inline styles; connections only to the page's own
// origin and the IPC endpoint.
constexpr std::string_view kContentSecurityPolicy =
    "default-src 'self'; img-src 'self' asset: http://asset.localhost; style-src 'self' 'unsafe-inline'; "
    "connect-src 'self' ipc: http://ipc.localhost";

}  // namespace

AppConfiguration generate_context() {
  AppConfiguration configuration;
  configuration.product_name = kProductName;
  configuration.version = kShellVersion;
  configuration.identifier = kAppIdentifier;
  configuration.authors = "Tevanor";
  configuration.description = "Vỏ tối thiểu của Clipmora: cửa sổ, khe A/B, động cơ và cập nhật";
  configuration.window = WindowConfiguration{
      .label = std::string(kMainWindowLabel),
      .title = "Clipmora",
      .width = 1440,
      .height = 900,
      .min_width = 1080,
      .min_height = 700,
      .centered = true,
      .file_drop = true,
      .zoom_hotkeys = false,
      .developer_tools = false,
  };
  configuration.content_security_policy = kContentSecurityPolicy;
  configuration.loading_page_html = kLoadingPage;
  configuration.window_icon_png = std::string(window_icon_png());
  return configuration;
}

}  // namespace clipmora
