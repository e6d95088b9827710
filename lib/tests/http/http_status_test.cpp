// Standard reason phrases of HTTP status codes.

#include "http/http_status.h"

#include <gtest/gtest.h>

namespace clipmora {
namespace {

TEST(HttpStatus, RegisteredCodesHaveTheirPhraseOthersNone) {
  const struct {
    long status;
    std::optional<std::string_view> phrase;
  } cases[] = {
      {200, "OK"},
      {206, "Partial Content"},
      {304, "Not Modified"},
      {404, "Not Found"},
      {416, "Range Not Satisfiable"},
      {500, "Internal Server Error"},
      {511, "Network Authentication Required"},
      {100, "Continue"},
      {599, std::nullopt},
      {299, std::nullopt},
      {0, std::nullopt},
      {1000, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(standard_reason_phrase(c.status), c.phrase) << c.status;
}

}  // namespace
}  // namespace clipmora
