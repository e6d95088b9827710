#pragma once

// Which pages may talk to the shell: the interface served at the runtime
// origin and the embedded loading page. The window navigates only to them,
// the page script is injected only into them, and page messages are
// accepted only while the window shows one of them.

#include <string_view>

namespace clipmora {

// The embedded loading page is served by a scheme of this layer's own.
inline constexpr std::string_view kLoadingPageScheme = "loading";
inline constexpr std::string_view kLoadingPageUrl = "loading://localhost/index.html";

// The two origins as URI prefixes (scheme, "//", host, "/"), so that a
// longer host (runtime://localhost.example/), a port or user information
// does not pass.
inline constexpr std::string_view kRuntimeOriginPrefix = "runtime://localhost/";
inline constexpr std::string_view kLoadingOriginPrefix = "loading://localhost/";

// True when the URI is a page of the runtime origin or the loading page.
bool is_shell_page(std::string_view uri);

}  // namespace clipmora
