/*
 * Records each AI request and its outcome as a pretty-printed JSON trace file, with large Base64
 * payloads of the request body moved out into separate attachment files. A caller opens a context
 * with open_ai_trace and narrows it per attempt with trace_attempt_context. trace_request then
 * writes the record in state "sending". Later, trace_response_record or trace_failure_record
 * rewrites the same file with state "success" or "error". Every write replaces the whole file
 * atomically with owner-only access, and traced_reply hides the key in use in provider bodies
 * before they are recorded.
 */
#include "ai/ai_trace.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cstdio>
#include <system_error>

#include "core/base64.h"
#include "core/message_format.h"
#include "core/sha256.h"
#include "core/utf8_text.h"
#include "json/json_record.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/pipes.h"
#include "platform/random_uuid.h"
#include "platform/atomic_replace.h"
#include "storage/project_folders.h"
#include "storage/secret_redaction.h"
#include "storage/storage_root.h"

namespace clipmora {
namespace {

// Base64 "data" members shorter than this stay inline; data URLs are extracted at any size.
constexpr std::size_t kMinPayloadBytes = 1024;
// Counted in code points, not bytes.
constexpr std::size_t kMaxSlugCharacters = 80;

bool is_slug_character(UChar32 c) {
  if (c < 0) return false;  // an ill-formed byte sequence
  // Letters of any script, the underscore and the three Unicode number categories are kept; every
  // other character separates words.
  if (c == '_' || u_hasBinaryProperty(c, UCHAR_ALPHABETIC)) return true;
  const std::int8_t category = u_charType(c);
  return category == U_DECIMAL_DIGIT_NUMBER || category == U_LETTER_NUMBER || category == U_OTHER_NUMBER;
}

std::string_view extension_of(std::string_view media_type) {
  if (media_type == "image/png") return "png";
  if (media_type == "image/jpeg") return "jpg";
  if (media_type == "image/webp") return "webp";
  if (media_type == "audio/wav" || media_type == "audio/x-wav") return "wav";
  // Any other media type, an empty one included, gets the neutral extension.
  return "bin";
}

// Whether the wire format makes the `data` of this object Base64: Gemini's
// inline data, OpenAI-compatible audio, or a Claude source of type "base64".
bool holds_base64_data(const JsonValue& object, std::string_view member_name) {
  // These two member names qualify on their own; any other object needs its own type member to be
  // "base64".
  if (member_name == "inlineData" || member_name == "input_audio") return true;
  const std::string* type = string_member(object, "type");
  return type && *type == "base64";
}

Status rewrite_value(JsonValue& value, std::string_view member_name, TraceAttachments& attachments) {
  if (value.is_array()) {
    // Array elements pass an empty member name, so an element counts as Base64 only through its
    // own type member.
    for (auto& element : value) {
      if (auto status = rewrite_value(element, "", attachments); !status) return status;
    }
    return {};
  }
  if (!value.is_object()) return {};

  // A data URL is replaced by its attachment record whatever its size; a data URL without the
  // Base64 marker is left as it is.
  if (const std::string* url = string_member(value, "url"); url && url->starts_with("data:")) {
    const std::string_view rest = std::string_view(*url).substr(5);
    constexpr std::string_view kMarker = ";base64,";
    if (const std::size_t marker = rest.find(kMarker); marker != std::string_view::npos) {
      // Example: "data:image/png;base64,<payload>" gives the media type "image/png" and the text
      // after the marker as the payload.
      auto replacement =
          extract_trace_attachments(rest.substr(marker + kMarker.size()), rest.substr(0, marker), attachments);
      if (!replacement) return replacement.failure();
      value["url"] = std::move(*replacement);
    }
  }
  if (const std::string* data = string_member(value, "data");
      data && data->size() >= kMinPayloadBytes && holds_base64_data(value, member_name)) {
    // The media type comes from mimeType, else from media_type, else from this generic fallback,
    // which maps to the .bin extension.
    std::string media_type = "application/octet-stream";
    if (const std::string* mime_type = string_member(value, "mimeType")) {
      media_type = *mime_type;
    } else if (const std::string* media = string_member(value, "media_type")) {
      media_type = *media;
    }
    auto replacement = extract_trace_attachments(*data, media_type, attachments);
    if (!replacement) return replacement.failure();
    value["data"] = std::move(*replacement);
  }
  for (auto member = value.begin(); member != value.end(); ++member) {
    // The first failure stops the walk; attachments already written stay on disk.
    if (auto status = rewrite_value(member.value(), member.key(), attachments); !status) return status;
  }
  return {};
}

std::string attachment_name(std::size_t number, std::string_view extension) {
  char digits[32];
  // Numbers are zero-padded to three digits, so 7 gives attachment-007.png; from 1000 on the
  // number simply grows wider.
  std::snprintf(digits, sizeof digits, "%03zu", number);
  return "attachment-" + std::string(digits) + "." + std::string(extension);
}

std::uint64_t elapsed_ms(const PendingAiTrace& trace) {
  // Measured on the steady clock from the moment the sending record was written, so changes to the
  // wall clock do not affect it.
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - trace.started).count());
}

}  // namespace

Result<AiTraceContext> open_ai_trace(const EngineDirectories& directories, std::string operation,
                                           std::string target, std::optional<std::string> project,
                                           JsonValue metadata) {
  std::filesystem::path folder;
  // A project's traces live under its project folder, which is created if needed; all other traces
  // go to the storage root's shared trace folder.
  if (project) {
    auto project_folder = ensure_project_folders(directories, *project);
    if (!project_folder) return project_folder.failure();
    folder = *project_folder / "ai";
  } else {
    auto root = resolve_storage_root(directories);
    if (!root) return root.failure();
    folder = *root / "logs" / "external-traces";
  }
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) return fail(fill_message("Không tạo được thư mục dấu vết trí tuệ nhân tạo: {}", {error.message()}));
  // Attempt and key number start at 0 until trace_attempt_context sets them.
  return AiTraceContext{std::move(folder), std::move(operation), std::move(target), std::move(project),
                        std::move(metadata), 0, 0};
}

AiTraceContext trace_attempt_context(const AiTraceContext& context, std::uint64_t attempt, std::uint64_t key_number) {
  // A copy, so one opened context can serve several attempts.
  AiTraceContext copy = context;
  copy.attempt = attempt;
  copy.key_number = key_number;
  return copy;
}

Result<PendingAiTrace> trace_request(const AiTraceContext& context, ProviderId provider, std::string_view model,
                                           std::string_view endpoint, const JsonValue& body, std::size_t body_bytes) {
  auto time_ms = unix_time_ms();
  // The Unix time in milliseconds leads the file stem, so names sort by creation time; the random
  // UUID keeps apart two requests made in the same millisecond.
  if (!time_ms) return fail(fill_message("Đồng hồ hệ thống không hợp lệ: {}", {time_ms.error()}));
  const std::string provider_name(provider_id_name(provider));
  // Each provider gets its own subfolder, named by the slug of the provider's id.
  const auto provider_folder = context.directory / trace_file_slug(provider_name);
  std::error_code error;
  std::filesystem::create_directories(provider_folder, error);
  if (error) return fail(fill_message("Không tạo được thư mục dấu vết nhà cung cấp: {}", {error.message()}));
  const std::string stem =
      fill_message("{}-{}-lan-{}-{}", {std::to_string(*time_ms), trace_file_slug(context.operation),
                                       std::to_string(context.attempt), random_uuid_v4()});

  // The caller's body is copied before rewriting, so only the trace loses its payloads.
  JsonValue traced_body = body;
  TraceAttachments attachments{provider_folder / (stem + ".attachments")};
  if (auto rewritten = rewrite_trace_attachments(traced_body, attachments); !rewritten) return rewritten.failure();

  // The metadata must be an object because the provider, model and counters are added to it as
  // members below.
  if (!context.metadata.is_object()) {
    return fail("Dữ liệu bổ sung của dấu vết trí tuệ nhân tạo phải là đối tượng JSON.");
  }
  JsonValue metadata = context.metadata;
  metadata["provider"] = provider_name;
  metadata["model"] = std::string(model);
  metadata["attempt"] = context.attempt;
  metadata["keyNumber"] = context.key_number;
  metadata["requestBodyBytes"] = body_bytes;
  // The count covers only the payloads extracted from this request body.
  metadata["attachmentCount"] = attachments.records.size();

  PendingAiTrace trace;
  trace.file = provider_folder / (stem + ".json");
  trace.record = {
      {"timeMs", *time_ms},
      {"provider", provider_name},
      {"operation", context.operation},
      {"target", context.target},
      {"project", context.project ? JsonValue(*context.project) : JsonValue()},
      {"metadata", std::move(metadata)},
      {"request",
       {{"endpoint", std::string(endpoint)}, {"body", std::move(traced_body)}, {"attachments", attachments.records}}},
      {"state", "sending"},
  };
  // The record is written in state "sending" at once; the outcome records later rewrite this same
  // file.
  if (auto written = write_trace_file(trace.file, trace.record); !written) return written.failure();
  // The start time is taken after the write, so elapsedMs leaves out the trace's own file work.
  trace.started = std::chrono::steady_clock::now();
  return trace;
}

TracedReply traced_reply(std::string_view body, std::string_view key_in_use) {
  // Keys are hidden in the raw text first and again after parsing, where escaped strings have been
  // decoded.
  JsonValue value = parse_trace_response(hide_keys(body, key_in_use));
  hide_keys_in_json(value, key_in_use);
  // The recorded length is the size of the body as received, before any hiding.
  return TracedReply{std::move(value), body.size()};
}

Status trace_response_record(PendingAiTrace& trace, std::uint16_t status_code, const TracedReply& reply,
                                   std::string_view text) {
  JsonValue& record = trace.record;
  // Changes the in-memory record and rewrites the whole file, so the request section written
  // earlier stays.
  record["state"] = "success";
  record["metadata"]["elapsedMs"] = elapsed_ms(trace);
  record["metadata"]["statusCode"] = status_code;
  record["metadata"]["responseLength"] = reply.length;
  record["response"] = {{"statusCode", status_code}, {"providerBody", reply.body}, {"text", std::string(text)}};
  return write_trace_file(trace.file, record);
}

Status trace_failure_record(PendingAiTrace& trace, std::optional<std::uint16_t> status_code,
                                  const std::optional<TracedReply>& reply, std::string_view message) {
  JsonValue& record = trace.record;
  record["state"] = "error";
  record["metadata"]["elapsedMs"] = elapsed_ms(trace);
  // Status code and reply are optional because a failure may come before any answer; a missing one
  // is written as JSON null under error.
  if (status_code) record["metadata"]["statusCode"] = *status_code;
  if (reply) record["metadata"]["responseLength"] = reply->length;
  record["error"] = {{"message", std::string(message)},
                     {"statusCode", status_code ? JsonValue(*status_code) : JsonValue()},
                     {"providerBody", reply ? reply->body : JsonValue()}};
  return write_trace_file(trace.file, record);
}

Status write_trace_file(const std::filesystem::path& path, const JsonValue& record) {
  const std::string text = write_pretty_json(record);
  // Every step fails alike; the trace's path goes into the message as it is.
  const std::string message = fill_message("Không ghi được dấu vết {}: {}", {path_text(path), "{}"});
  return replace_file_atomically(path, text, {.create = message, .write = message, .rename = message},
                                 FileAccess::owner_only);
}

JsonValue parse_trace_response(std::string_view body) {
  // A body that is not JSON is kept as one string, with ill-formed UTF-8 decoded lossily so that
  // it can still be written.
  if (auto value = read_json_text<JsonValue>(body)) return std::move(*value);
  return JsonValue(decode_utf8_lossy(body));
}

// Example: "Scene 2: intro!" gives "Scene-2-intro"; each run of other characters becomes one dash,
// never at either end.
std::string trace_file_slug(std::string_view text) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<std::int32_t>(text.size());
  std::string slug;
  bool pending_dash = false;
  std::int32_t at = 0;
  while (at < length) {
    const std::int32_t start = at;
    UChar32 c = 0;
    U8_NEXT(bytes, at, length, c);
    if (!is_slug_character(c)) {
      // A dash becomes pending only once something has been kept, and it is written only before
      // the next kept character.
      pending_dash = !slug.empty();
      continue;
    }
    if (pending_dash) slug.push_back('-');
    pending_dash = false;
    slug.append(text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(at - start)));
  }
  std::size_t characters = 0;
  std::size_t cut = 0;
  // The slug is cut after 80 code points, so no character is split.
  while (cut < slug.size() && characters < kMaxSlugCharacters) {
    char32_t ignored = 0;
    next_utf8_code_point(slug, cut, ignored);
    ++characters;
  }
  return slug.substr(0, cut);
}

Status rewrite_trace_attachments(JsonValue& value, TraceAttachments& attachments) {
  return rewrite_value(value, "", attachments);
}

Result<JsonValue> extract_trace_attachments(std::string_view payload, std::string_view media_type,
                                                  TraceAttachments& attachments) {
  auto decoded = decode_base64(payload);
  if (!decoded) {
    return fail(fill_message("Không giải mã được tệp đính kèm của dấu vết: {}", {"không phải Base64 chuẩn"}));
  }
  std::error_code error;
  std::filesystem::create_directories(attachments.folder, error);
  if (error) return fail(fill_message("Không tạo được thư mục tệp đính kèm dấu vết: {}", {error.message()}));
  // Numbering starts at 1 and follows on from the records this trace already holds.
  const std::size_t number = attachments.records.size() + 1;
  const auto file = attachments.folder / attachment_name(number, extension_of(media_type));
  // Each attachment is written as a new file with owner-only access; a failure to create it or to
  // write it is reported under one message.
  auto created = create_new_file(file, FileAccess::owner_only);
  Status written = created ? write_all(created->get(), *decoded) : Status(created.failure());
  if (!written) return fail(fill_message("Không ghi được tệp đính kèm dấu vết: {}", {written.error()}));

  // The hash and the decoded size describe the decoded bytes, while base64Characters is the length
  // of the text as given, so the record can be checked against the file.
  Sha256 hasher;
  hasher.update(*decoded);
  JsonValue record = {
      {"file", path_text(file)},
      {"mimeType", std::string(media_type)},
      {"encoding", "base64"},
      {"decodedBytes", decoded->size()},
      {"base64Characters", payload.size()},
      {"sha256", sha256_hex(hasher.finish())},
  };
  attachments.records.push_back(record);
  // The payload in the body is replaced by this wrapper, which holds a copy of the record also
  // listed under request.attachments.
  return JsonValue{{"externalTraceAttachment", std::move(record)}};
}

}  // namespace clipmora
