#pragma once

// Trace files of model calls: every exchange with a provider leaves one JSON
// file that shows what was sent under which labels and what came back, with
// large inline payloads moved to side files. The file is written before the
// request leaves (state "sending") and again when the exchange ends
// ("success" or "error"); a trace that cannot be written fails the call.
// Files lie in `<project>/ai/<provider>/` for a call with a project, else in
// `<storage root>/logs/external-traces/<provider>/`, readable by the user
// only. No key is ever written: it travels in a header, and every text the
// chat client hands to the trace, the reply body included, has the keys
// hidden.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "vocabulary/engine_directories.h"
#include "core/result.h"
#include "core/json_value.h"
#include "formats/provider_id.h"

namespace clipmora {

// The labels of one traced operation, and of one attempt within it.
struct AiTraceContext {
  std::filesystem::path directory;  // the trace folder
  std::string operation;            // such as "ai-provider-run-test"; also in file names
  std::string target;               // what the operation works on
  std::optional<std::string> project;
  JsonValue metadata = JsonValue::object();  // chosen by the opener
  std::uint64_t attempt = 0;                 // of the pair within the run, from 1
  std::uint64_t key_number = 0;
};

// The context of an operation, its trace folder created. Fails like
// resolve_storage_root or ensure_project_folders, or with "Không tạo được thư
// mục dấu vết trí tuệ nhân tạo: {}".
Result<AiTraceContext> open_ai_trace(const EngineDirectories& directories, std::string operation,
                                           std::string target, std::optional<std::string> project, JsonValue metadata);

// A copy of the context for one attempt.
AiTraceContext trace_attempt_context(const AiTraceContext& context, std::uint64_t attempt, std::uint64_t key_number);

// One traced exchange between its two writes.
struct PendingAiTrace {
  std::filesystem::path file;
  std::chrono::steady_clock::time_point started;  // right after the "sending" file was written
  JsonValue record;
};

// The sending step: the record of a request about to leave, written with
// state "sending"; the exchange's clock starts once it is on disk.
// `body_bytes` is the length of the body as sent.
Result<PendingAiTrace> trace_request(const AiTraceContext& context, ProviderId provider, std::string_view model,
                                           std::string_view endpoint, const JsonValue& body, std::size_t body_bytes);

// A reply body as a trace keeps it: its value (parse_trace_response) and its
// length in bytes as it arrived.
struct TracedReply {
  JsonValue body;
  std::size_t length = 0;
};

// The reply body with `key_in_use` and every stored key hidden (hide_keys) in
// its text, and again in every string its JSON decodes to.
TracedReply traced_reply(std::string_view body, std::string_view key_in_use);

// The completion of a good exchange, written over the sending record.
Status trace_response_record(PendingAiTrace& trace, std::uint16_t status_code, const TracedReply& reply,
                                   std::string_view text);
// The completion of a failed exchange: the status and the body when a reply came.
Status trace_failure_record(PendingAiTrace& trace, std::optional<std::uint16_t> status_code,
                                  const std::optional<TracedReply>& reply, std::string_view message);

// Writes the record, pretty and sorted, creating or replacing the file.
Status write_trace_file(const std::filesystem::path& path, const JsonValue& record);

// A reply body as the trace keeps it: its JSON value, else its text.
JsonValue parse_trace_response(std::string_view body);

// Letters, digits (of any script) and "_" kept, every run of anything else
// made one "-", no "-" at either end, at most 80 characters.
std::string trace_file_slug(std::string_view text);

// Where the payloads of one exchange go, and what was written there.
struct TraceAttachments {
  std::filesystem::path folder;               // "<stem>.attachments"
  JsonValue records = JsonValue::array();     // one TraceAttachment per payload, in order
};

// Moves the inline payloads of a request body to side files, in place: data
// URLs in `url` members, and Base64 `data` members of 1,024 bytes or more
// where the wire format makes them Base64 (`inlineData`, `input_audio`, a
// `source` of type "base64"; the plain text of a document stays).
Status rewrite_trace_attachments(JsonValue& value, TraceAttachments& attachments);

// Writes one Base64 payload to the next side file; the value that replaces
// it in the body: {"externalTraceAttachment": record}.
Result<JsonValue> extract_trace_attachments(std::string_view payload, std::string_view media_type,
                                                  TraceAttachments& attachments);

}  // namespace clipmora
