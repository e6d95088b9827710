/*
 * Checks read_request, which turns one input line into an id, a method and params. It accepts two
 * forms: an object with id, method and optional params, or an array of id, method and optional
 * params. Accepted lines are compared by their params written back in wire form, where absent
 * params read as null. Refused lines are compared by their exact refusal text, which names the
 * fault and its line and column. A last case finds how deep params may nest.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "json/json_wire_writer.h"
#include "server/request.h"

namespace clipmora {
namespace {

TEST(RequestReading, ReadsBothFormsOfARequest) {
  struct Line {
    std::string text;
    std::uint64_t id;
    std::string method;
    // Compared as text after write_wire_json, so member order and escapes are checked too.
    std::string params;  // wire form
  };
  const Line cases[] = {
      {R"({"id":1,"method":"get_app_info"})", 1, "get_app_info", "null"},
      {R"({"id":1,"method":"get_app_info","params":null})", 1, "get_app_info", "null"},
      {R"({"params":{"limit":50,"projectId":"p"},"extra":[1,{"a":2}],"method":"get_app_logs","id":2})", 2,
       "get_app_logs", R"({"limit":50,"projectId":"p"})"},
      {R"([3,"probe_media_files"])", 3, "probe_media_files", "null"},
      {R"([3,"probe_media_files",[["a","b"]]])", 3, "probe_media_files", R"([["a","b"]])"},
      {R"({"id":18446744073709551615,"method":"m"})", 18446744073709551615u, "m", "null"},
      // A carriage return left by a line ending in two of them is a blank.
      {"{\"id\":4,\"method\":\"m\"}\r", 4, "m", "null"},
      {" \t{\"id\":5,\"method\":\"t\\u00ean\"} ", 5, "t\xc3\xaan", "null"},
      // params keeps the later of two members named alike.
      {R"({"id":6,"method":"m","params":{"id":1,"id":2}})", 6, "m", R"({"id":2})"},
  };
  for (const auto& line : cases) {
    SCOPED_TRACE(line.text);
    const auto request = read_request(line.text);
    ASSERT_TRUE(request.ok()) << request.error();
    EXPECT_EQ(request->id, line.id);
    EXPECT_EQ(request->method, line.method);
    EXPECT_EQ(write_wire_json(request->params), line.params);
  }
}

TEST(RequestReading, RefusesLinesThatAreNotRequests) {
  struct Line {
    std::string text;
    std::string refusal;
  };
  const Line cases[] = {
      {"{}", "missing field `id` at line 1 column 2"},
      {R"({"id":1})", "missing field `method` at line 1 column 8"},
      {R"({"id":1,"id":2,"method":"a"})", "duplicate field `id` at line 1 column 12"},
      {R"({"id":"x", )", "invalid type: string \"x\", expected u64 at line 1 column 9"},
      {R"({"id":-1,"method":"m"})", "invalid value: integer `-1`, expected u64 at line 1 column 8"},
      {R"({"id":1.5,"method":"m"})", "invalid type: floating point `1.5`, expected u64 at line 1 column 9"},
      {R"({"id":1.0,"method":"m"})", "invalid type: floating point `1.0`, expected u64 at line 1 column 9"},
      {R"({"id":1e3,"method":"m"})", "invalid type: floating point `1000.0`, expected u64 at line 1 column 9"},
      {R"({"id":-0,"method":"m"})", "invalid type: floating point `-0.0`, expected u64 at line 1 column 8"},
      {R"({"id":"5","method":"m"})", "invalid type: string \"5\", expected u64 at line 1 column 9"},
      {R"({"id":18446744073709551616,"method":"m"})",
       "invalid type: floating point `18446744073709552000.0`, expected u64 at line 1 column 26"},
      {R"({"id":1,"method":7})", "invalid type: integer `7`, expected a string at line 1 column 18"},
      {"[1]", "invalid length 1, expected struct Request with 3 elements at line 1 column 3"},
      {R"([1,"m",null,4])", "trailing characters at line 1 column 13"},
      {"", "EOF while parsing a value at line 1 column 0"},
      {"\xc2\xa0{\"id\":1,\"method\":\"m\"}", "expected value at line 1 column 1"},
      {"\f{\"id\":1,\"method\":\"m\"}", "expected value at line 1 column 1"},
      {R"({"id":1,"method":"m"} x)", "trailing characters at line 1 column 23"},
      {R"("get_app_info")", "invalid type: string \"get_app_info\", expected struct Request at line 1 column 14"},
      {R"({"id":1,"method":"m","params":)" + std::string(127, '[') + std::string(127, ']') + "}",
       "recursion limit exceeded at line 1 column 157"},
  };
  for (const auto& line : cases) {
    SCOPED_TRACE(line.text);
    const auto request = read_request(line.text);
    ASSERT_FALSE(request.ok());
    EXPECT_EQ(request.error(), line.refusal);
  }
}

TEST(RequestReading, NestsUpTo127LevelsCountingTheRequest) {
  // 126 brackets plus the request object make 127 levels, the deepest accepted.
  const std::string deepest = R"({"id":1,"method":"m","params":)" + std::string(126, '[') + std::string(126, ']') + "}";
  EXPECT_TRUE(read_request(deepest).ok());
}

}  // namespace
}  // namespace clipmora
