/*
 * Checks by plain prefix whether a URI is a shell page; the asserts keep both page URLs within
 * their origins.
 */
#include "gtk/page_origin.h"

#include "desktop/desktop_app.h"

namespace clipmora {

static_assert(kRuntimeIndexUrl.starts_with(kRuntimeOriginPrefix));
static_assert(kLoadingPageUrl.starts_with(kLoadingOriginPrefix));

bool is_shell_page(std::string_view uri) {
  return uri.starts_with(kRuntimeOriginPrefix) || uri.starts_with(kLoadingOriginPrefix);
}

}  // namespace clipmora
