#include <gtest/gtest.h>

#include <string>

#include "json/json_record.h"

namespace clipmora {
namespace {

struct SyntaxCase {
  std::string text;
  std::string refusal;
};

// Every syntax refusal of JSON text, with the position where reading stopped:
// the consumed bytes for faults found in a token, one byte further for faults
// found by looking at the next byte.
const SyntaxCase syntax_cases[] = {
    {"", "EOF while parsing a value at line 1 column 0"},
    {"   ", "EOF while parsing a value at line 1 column 3"},
    {"[", "EOF while parsing a list at line 1 column 1"},
    {"[1", "EOF while parsing a list at line 1 column 2"},
    {"[1,", "EOF while parsing a value at line 1 column 3"},
    {"{", "EOF while parsing an object at line 1 column 1"},
    {"{\"a\"", "EOF while parsing an object at line 1 column 4"},
    {"{\"a\":", "EOF while parsing a value at line 1 column 5"},
    {"{\"a\":1", "EOF while parsing an object at line 1 column 6"},
    {"\"abc", "EOF while parsing a string at line 1 column 4"},
    {"\"ab\\", "EOF while parsing a string at line 1 column 4"},
    {"\"\\u12", "EOF while parsing a string at line 1 column 5"},
    {"\"\\uD800", "EOF while parsing a string at line 1 column 7"},
    {"nul", "EOF while parsing a value at line 1 column 3"},
    {"-", "EOF while parsing a value at line 1 column 1"},
    {"1.", "EOF while parsing a value at line 1 column 2"},
    {"1e", "EOF while parsing a value at line 1 column 2"},
    {"1e+", "EOF while parsing a value at line 1 column 3"},
    {"{\"a\" 1}", "expected `:` at line 1 column 6"},
    {"[1 2]", "expected `,` or `]` at line 1 column 4"},
    {"{\"a\":1 \"b\":2}", "expected `,` or `}` at line 1 column 8"},
    {"nulx", "expected ident at line 1 column 4"},
    {"trUe", "expected ident at line 1 column 3"},
    {"fals]", "expected ident at line 1 column 5"},
    {"x", "expected value at line 1 column 1"},
    {"[1,x]", "expected value at line 1 column 4"},
    {"{\"a\":}", "expected value at line 1 column 6"},
    {"\"\\x\"", "invalid escape at line 1 column 3"},
    {"\"\\u12G4\"", "invalid escape at line 1 column 6"},
    {"01", "invalid number at line 1 column 2"},
    {"-x", "invalid number at line 1 column 2"},
    {"1.x", "invalid number at line 1 column 3"},
    {"1ex", "invalid number at line 1 column 3"},
    {"1e400", "number out of range at line 1 column 5"},
    {"-1.5e400", "number out of range at line 1 column 8"},
    {"1e99999999999", "number out of range at line 1 column 12"},
    {"\"a\xff\"", "invalid unicode code point at line 1 column 4"},
    {"\"\xc3\x28\"", "invalid unicode code point at line 1 column 4"},
    {"\"\xed\xa0\x80\"", "invalid unicode code point at line 1 column 5"},
    {"\"a\x01\"", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
    {"{1:2}", "key must be a string at line 1 column 2"},
    {"{\"a\":1,2:3}", "key must be a string at line 1 column 8"},
    {"\"\\uDC00\"", "lone leading surrogate in hex escape at line 1 column 7"},
    {"\"\\uD800\\u0041\"", "lone leading surrogate in hex escape at line 1 column 13"},
    {"[1,]", "trailing comma at line 1 column 4"},
    {"{\"a\":1,}", "trailing comma at line 1 column 8"},
    {"{} x", "trailing characters at line 1 column 4"},
    {"[]]", "trailing characters at line 1 column 3"},
    {"1 2", "trailing characters at line 1 column 3"},
    {"\"\\uD800x\"", "unexpected end of hex escape at line 1 column 8"},
    {"\"\\uD800\\n\"", "unexpected end of hex escape at line 1 column 9"},
    {std::string(128, '['), "recursion limit exceeded at line 1 column 128"},
    {[] {
       std::string text(64, '[');
       for (int i = 0; i < 64; ++i) text += "{\"a\":";
       return text;
     }(),
     "recursion limit exceeded at line 1 column 380"},
    // Lines count from 1; the column restarts after each line feed, and a
    // line feed read as the offending byte opens the next line.
    {"[\n1,\n2 3]", "expected `,` or `]` at line 3 column 3"},
    {"{\n  \"a\": tru\n}", "expected ident at line 3 column 0"},
    {"\"a\nb\"", "control character (\\u0000-\\u001F) found while parsing a string at line 2 column 0"},
    {"[1,\r\n 2,\r\n ]", "trailing comma at line 3 column 2"},
};

TEST(JsonTextSyntax, RefusesEachFaultAtItsPosition) {
  for (const auto& syntax : syntax_cases) {
    SCOPED_TRACE(syntax.text);
    const auto read = read_json_text<JsonValue>(syntax.text);
    ASSERT_FALSE(read.ok());
    EXPECT_EQ(read.error(), syntax.refusal);
  }
}

TEST(JsonTextSyntax, SkippedValuesAreCheckedLikeReadOnes) {
  // A lenient record skips members it does not declare, but their values must
  // still be JSON; the refusal is the same as when reading them.
  struct Ignored {
    std::string text;
    std::string refusal;
  };
  const Ignored cases[] = {
      {"{\"skip\":[1 2]}", "expected `,` or `]` at line 1 column 12"},
      {"{\"skip\":[1,]}", "trailing comma at line 1 column 12"},
      {"{\"skip\":\"\\q\"}", "invalid escape at line 1 column 11"},
      {"{\"skip\":{\"a\" 1}}", "expected `:` at line 1 column 14"},
      {"{\"skip\":tx}", "expected ident at line 1 column 10"},
      {"{\"skip\":", "EOF while parsing a value at line 1 column 8"},
  };
  for (const auto& skip : cases) {
    SCOPED_TRACE(skip.text);
    JsonTextReader reader(skip.text);
    JsonEntries entries;
    std::string_view key;
    bool present = false;
    ASSERT_EQ(reader.peek(), '{');
    ASSERT_TRUE(reader.open_object());
    ASSERT_TRUE(reader.next_key(entries, key, present));
    ASSERT_TRUE(reader.read_colon());
    EXPECT_FALSE(reader.skip_value());
    EXPECT_EQ(reader.take_failure(), skip.refusal);
    EXPECT_FALSE(read_json_text<JsonValue>(skip.text).ok());
  }
}

TEST(JsonTextSyntax, NestsUpTo127Levels) {
  const std::string deepest = std::string(127, '[') + std::string(127, ']');
  EXPECT_TRUE(read_json_text<JsonValue>(deepest).ok());
  const std::string objects = [] {
    std::string text;
    for (int i = 0; i < 126; ++i) text += "{\"a\":";
    text += "[]";
    for (int i = 0; i < 126; ++i) text += "}";
    return text;
  }();
  EXPECT_TRUE(read_json_text<JsonValue>(objects).ok());
  // Closing a level gives it back.
  const std::string siblings = "[" + std::string(126, '[') + std::string(126, ']') + "," + std::string(126, '[') +
                               std::string(126, ']') + "]";
  EXPECT_TRUE(read_json_text<JsonValue>(siblings).ok());
}

TEST(JsonTextSyntax, AcceptsBlanksAroundEveryToken) {
  const auto read = read_json_text<JsonValue>(" \t\r\n{ \"a\" : [ 1 , true , null ] , \"b\" : \"x\" } \r\n");
  ASSERT_TRUE(read.ok()) << read.error();
  EXPECT_EQ(*read, JsonValue::parse(R"({"a":[1,true,null],"b":"x"})"));
}

TEST(JsonTextSyntax, RefusesOtherWhiteSpaceBetweenTokens) {
  EXPECT_EQ(read_json_text<JsonValue>("\xc2\xa0{}").error(), "expected value at line 1 column 1");
  EXPECT_EQ(read_json_text<JsonValue>("\f{}").error(), "expected value at line 1 column 1");
  EXPECT_EQ(read_json_text<JsonValue>("\xef\xbb\xbf{}").error(), "expected value at line 1 column 1");
}

}  // namespace
}  // namespace clipmora
