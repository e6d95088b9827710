// URL texts: which URLs may be used without TLS (only those of this
// machine's loopback), and joined URLs made fit for the HTTP client.

#include "http/url_text.h"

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
      // The host is the one the client connects to: a backslash before "@"
      // is part of a user name to it, the end of the host to a browser.
      {"http://localhost\\@updates.clipmora.vn/manifest.json", false},
      {"http://127.0.0.1:8080\\@updates.clipmora.vn/", false},
      {"http://[::1]\\@updates.clipmora.vn/", false},
      {"http://127.0.0.1%5C@updates.clipmora.vn/", false},
      {"http://127.0.0.1:8080/\\@updates.clipmora.vn/", true},
      {"ftp://127.0.0.1/x", false},
      {"file:///etc/passwd", false},
      {"127.0.0.1:8080", false},
      {"https:updates.clipmora.vn", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_https_or_loopback_url(c.url), c.allowed) << c.url;
}

TEST(UrlText, WhatAParserWouldEncodeInAPathIsEncoded) {
  const struct {
    std::string url;
    const char* encoded;
  } cases[] = {
      {"https://updates.clipmora.vn/win/Setup 1.0.exe", "https://updates.clipmora.vn/win/Setup%201.0.exe"},
      {"https://h/bản cập nhật.zip", "https://h/b%E1%BA%A3n%20c%E1%BA%ADp%20nh%E1%BA%ADt.zip"},
      {"https://h/a\"b<c>d`e{f}g", "https://h/a%22b%3Cc%3Ed%60e%7Bf%7Dg"},
      {std::string("https://h/a\tb\x7f\0c", 16), "https://h/a%09b%7F%00c"},
      {"https://h/a%20b?c#d\\e", "https://h/a%20b?c#d\\e"},
  };
  for (const auto& c : cases) EXPECT_EQ(percent_encoded_url(c.url), c.encoded) << c.url;
}

}  // namespace
}  // namespace clipmora
