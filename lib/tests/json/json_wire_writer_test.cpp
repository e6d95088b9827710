#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "json/json_record.h"
#include "json/json_wire_writer.h"

namespace clipmora {
namespace {

TEST(JsonWireWriter, CompactWithMembersInByteOrderAtEveryLevel) {
  JsonValue reply = JsonValue::object();
  reply["id"] = std::uint64_t{7};
  reply["error"] = "Lỗi";
  EXPECT_EQ(write_wire_json(reply), R"({"error":"Lỗi","id":7})");

  JsonValue nested = JsonValue::object();
  nested["b"] = JsonValue::array({JsonValue::object({{"z", 1}, {"a", 2}}), JsonValue::array()});
  nested["a"] = JsonValue::object();
  nested["B"] = nullptr;
  nested["\xc3\xa1"] = true;  // sorts after every ASCII name
  EXPECT_EQ(write_wire_json(nested), "{\"B\":null,\"a\":{},\"b\":[{\"a\":2,\"z\":1},[]],\"\xc3\xa1\":true}");
}

TEST(JsonWireWriter, EscapesOnlyQuotesBackslashesAndControlCharacters) {
  const std::string text = std::string("q\" b\\ n\n r\r t\t b\b f\f nul") + '\0' + "\x1f del\x7f Vi\xe1\xbb\x87t \xe2\x80\xa8 /";
  EXPECT_EQ(write_wire_json(JsonValue(text)),
            "\"q\\\" b\\\\ n\\n r\\r t\\t b\\b f\\f nul\\u0000\\u001f del\x7f Vi\xe1\xbb\x87t \xe2\x80\xa8 /\"");
  EXPECT_EQ(write_wire_json(JsonValue("\x0b\x1b")), "\"\\u000b\\u001b\"");
}

TEST(JsonWireWriter, Numbers) {
  struct Number {
    JsonValue value;
    std::string text;
  };
  const Number cases[] = {
      {JsonValue(std::numeric_limits<std::uint64_t>::max()), "18446744073709551615"},
      {JsonValue(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808"},
      {JsonValue(30.0), "30.0"},
      {JsonValue(1e16), "1e16"},
      {JsonValue(-0.0), "-0.0"},
      {JsonValue(std::nan("")), "null"},
      {JsonValue(std::numeric_limits<double>::infinity()), "null"},
  };
  for (const auto& number : cases) EXPECT_EQ(write_wire_json(number.value), number.text);
}

TEST(JsonWireWriter, ReadsBackAsTheSameValue) {
  const std::string_view text =
      R"({"a":[1,-2,3.25,1e-7,true,false,null,"x\"\\\n\u0001é"],"b":{"c":{}},"d":18446744073709551615})";
  const auto value = read_json_text<JsonValue>(text);
  ASSERT_TRUE(value.ok());
  const std::string written = write_wire_json(*value);
  EXPECT_EQ(written,
            "{\"a\":[1,-2,3.25,1e-7,true,false,null,\"x\\\"\\\\\\n\\u0001é\"],\"b\":{\"c\":{}},\"d\":18446744073709551615}");
  EXPECT_EQ(*read_json_text<JsonValue>(written), *value);
}

}  // namespace
}  // namespace clipmora
