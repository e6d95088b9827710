// Content parts in the three wire families.

#include "ai/content_parts.h"

#include <gtest/gtest.h>

namespace clipmora::testing {
namespace {

// The content "{}" becomes "e30=" once base64-encoded, which is the value the Gemini and OpenAI
// expectations below carry.
const JsonValue kTextFilePart = JsonValue::parse(
    R"({"type":"text_file","text_file":{"name":"transcript.json","mimeType":"application/json","content":"{}"}})");
// A base64 data URL: Gemini and Claude both split it into its media type "image/png" and the
// payload after "base64,".
const JsonValue kPngImage = JsonValue::parse(R"({"type":"image_url","image_url":{"url":"data:image/png;base64,iVBO"}})");
// A web address: Gemini and Claude drop it, while the OpenAI-compatible form passes it on
// unchanged.
const JsonValue kWebImage = JsonValue::parse(R"({"type":"image_url","image_url":{"url":"https://x.vn/a.png"}})");
// A data URL without ";base64" does not appear in the Gemini output, so only base64 data URLs
// become inline data.
const JsonValue kPlainDataUrl = JsonValue::parse(R"({"type":"image_url","image_url":{"url":"data:image/png,abc"}})");
// Gemini turns the "wav" format into the mime type "audio/wav" and keeps the data as it is.
const JsonValue kAudio = JsonValue::parse(R"({"type":"input_audio","input_audio":{"data":"UklGRg==","format":"wav"}})");
// Lacking a mimeType, read_text_file_part refuses this part, so Gemini and Claude drop it and the
// OpenAI-compatible form forwards it untouched.
const JsonValue kFileWithoutMime =
    JsonValue::parse(R"({"type":"text_file","text_file":{"name":"a.txt","content":"x"}})");
// Has no "type", so Gemini and Claude drop it and the OpenAI-compatible form keeps it as it is.
const JsonValue kUntyped = JsonValue::parse(R"({"text":"no type"})");
const JsonValue kPrompt = JsonValue::parse(R"({"type":"text","text":"Sửa lỗi."})");

// The file becomes a label text followed by inline data sent as "text/plain", even though its
// declared mime type is application/json.
TEST(ContentPartsTest, GeminiGetsLabelledInlineFilesAndInlineMedia) {
  const ContentParts parts = {kTextFilePart, kPngImage, kWebImage, kPlainDataUrl, kAudio,
                              kFileWithoutMime, kUntyped, kPrompt};
  EXPECT_EQ(to_gemini_parts(parts), JsonValue::parse(R"([
      {"text":"Tệp đính kèm: transcript.json"},
      {"inlineData":{"mimeType":"text/plain","data":"e30="}},
      {"inlineData":{"mimeType":"image/png","data":"iVBO"}},
      {"inlineData":{"mimeType":"audio/wav","data":"UklGRg=="}},
      {"text":"Sửa lỗi."}])"));
  // An empty list gives an empty JSON array rather than null.
  EXPECT_EQ(to_gemini_parts({}), JsonValue::array());
}

TEST(ContentPartsTest, ClaudeGetsTextDocumentsAndBase64Images) {
  const ContentParts parts = {kTextFilePart, kPngImage, kWebImage, kFileWithoutMime, kUntyped, kPrompt};
  // Claude gets the file as a text document holding the raw content, not base64, with media_type
  // "text/plain"; the web image and the incomplete parts are dropped.
  EXPECT_EQ(to_claude_content_blocks(parts), JsonValue::parse(R"([
      {"type":"document","title":"transcript.json",
       "source":{"type":"text","media_type":"text/plain","data":"{}"}},
      {"type":"image","source":{"type":"base64","media_type":"image/png","data":"iVBO"}},
      {"type":"text","text":"Sửa lỗi."}])"));
  EXPECT_EQ(to_claude_content_blocks({}), JsonValue::array());
}

TEST(ContentPartsTest, OpenAiCompatibleGetsFilePartsOrInlinedTextAndEverythingElseUnchanged) {
  const ContentParts parts = {kTextFilePart, kWebImage, kAudio, kFileWithoutMime, kUntyped, kPrompt};
  // With false, the file becomes a "file" part whose data URL keeps the declared application/json
  // type; every other part passes through unchanged.
  EXPECT_EQ(to_openai_content(parts, false), JsonValue::parse(R"([
      {"type":"file","file":{"filename":"transcript.json","file_data":"data:application/json;base64,e30="}},
      {"type":"image_url","image_url":{"url":"https://x.vn/a.png"}},
      {"type":"input_audio","input_audio":{"data":"UklGRg==","format":"wav"}},
      {"type":"text_file","text_file":{"name":"a.txt","content":"x"}},
      {"text":"no type"},
      {"type":"text","text":"Sửa lỗi."}])"));
  // With true, the file is inlined as a single text part: "Tệp " plus the name, a colon, a
  // newline, then the content.
  EXPECT_EQ(to_openai_content({kTextFilePart}, true),
            JsonValue::parse(R"([{"type":"text","text":"Tệp transcript.json:\n{}"}])"));
}

TEST(ContentPartsTest, TextFilePartsAreRecognisedByTypeAndReadByShape) {
  // The part without a mimeType still counts here, because this check looks only at the "type"
  // field.
  EXPECT_TRUE(has_text_file_part({kPrompt, kFileWithoutMime}));
  EXPECT_FALSE(has_text_file_part({kPrompt, kAudio}));
  // Reading needs the full shape, so the missing mimeType makes this fail.
  EXPECT_FALSE(read_text_file_part(kFileWithoutMime));
  // Erasing "type" shows the reverse case: the part reads correctly by its shape, yet the type
  // check at the end does not count it.
  JsonValue untyped_file = kTextFilePart;
  untyped_file.erase("type");
  const auto file = read_text_file_part(untyped_file);
  ASSERT_TRUE(file);
  EXPECT_EQ(file->name, "transcript.json");
  EXPECT_EQ(file->mime_type, "application/json");
  EXPECT_EQ(file->content, "{}");
  EXPECT_FALSE(has_text_file_part({untyped_file}));
}

}  // namespace
}  // namespace clipmora::testing
