// Which URLs may be used without TLS: only those of this machine's loopback.

#include "http/url_security.h"

#include <gtest/gtest.h>

namespace clipmora {
namespace {

TEST(UrlSecurity, HttpsAnywherePlainHttpOnlyOnLoopback) {
  const struct {
    const char* url;
    bool allowed;
  } cases[] = {
      {"https://updates.clipmora.vn", true},
      {"HTTPS://updates.clipmora.vn/manifest.json", true},
      {"https://127.0.0.1:8443/x", true},
      {"http://127.0.0.1:8080", true},
      {"http://localhost/manifest.json", true},
      {"http://LOCALHOST:1", true},
      {"http://[::1]:9/x", true},
      {"http://user@127.0.0.1/x", true},
      {"http://updates.clipmora.vn", false},
      {"http://127.0.0.1.example.com/x", false},
      {"http://localhost.example.com", false},
      {"http://127.0.0.1@example.com/x", false},
      {"http://example.com/?127.0.0.1", false},
      {"http://example.com\\@127.0.0.1/", false},
      {"ftp://127.0.0.1/x", false},
      {"file:///etc/passwd", false},
      {"127.0.0.1:8080", false},
      {"https:updates.clipmora.vn", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_https_or_loopback_url(c.url), c.allowed) << c.url;
}

}  // namespace
}  // namespace clipmora
