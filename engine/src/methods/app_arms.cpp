/*
 * Answers the engine's own two methods: the application information and an error report sent to
 * the update server. send_error_report builds an ErrorReportBody from the engine version, the
 * trimmed and shortened note, a fixed system name, the log tail and the current setup status. It
 * writes the body as JSON and POSTs it to the deployment's `reports` address with a 20-second
 * total timeout. A send error, a status outside 200–299 or a reply that does not read as a
 * ReportReceipt each become one failure message. Otherwise the receipt id is logged and returned.
 */
#include "methods/app_arms.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vocabulary/engine_version.h"
#include "core/message_format.h"
#include "core/utf8_text.h"
#include "http/http_status.h"
#include "json/json_wire_writer.h"
#include "methods/component_arms.h"
#include "storage/app_log.h"
#include "storage/log_reading.h"

namespace clipmora::arms {
namespace {

// Counted in code points, not bytes, by first_characters.
constexpr std::size_t kReportNoteCharacters = 4'000;
// The most entries read_app_log is asked for.
constexpr std::uint64_t kReportLogEntries = 400;
// Becomes the request's total_timeout.
constexpr std::chrono::seconds kReportTimeout{20};

// The system the engine runs on and its processor, as the report names them.
constexpr std::string_view kReportSystem =
#if defined(__x86_64__)
    "linux x86_64";
#elif defined(__aarch64__)
    "linux aarch64";
#else
    "linux unknown";
#endif

// What the update server keeps of a report.
struct ErrorReportBody {
  std::string app_version;
  std::vector<AppLogEntry> logs;  // the application log's last entries, oldest first
  std::string note;
  std::string os;
  SetupStatus setup;  // at the moment of the report
};
const JsonRecordFormat<ErrorReportBody>& json_record_format(std::type_identity<ErrorReportBody>) {
  static const JsonRecordFormat<ErrorReportBody> format("ErrorReportBody", JsonStrictness::lenient, {
      required_member("appVersion", &ErrorReportBody::app_version),
      required_member("logs", &ErrorReportBody::logs),
      required_member("note", &ErrorReportBody::note),
      required_member("os", &ErrorReportBody::os),
      required_member("setup", &ErrorReportBody::setup),
  });
  return format;
}

// The server's receipt of a report.
struct ReportReceipt {
  std::string id;
};
const JsonRecordFormat<ReportReceipt>& json_record_format(std::type_identity<ReportReceipt>) {
  // Lenient, so a receipt with members besides `id` still reads.
  static const JsonRecordFormat<ReportReceipt> format("ReportReceipt", JsonStrictness::lenient, {
      required_member("id", &ReportReceipt::id),
  });
  return format;
}

// The first `count` characters of valid UTF-8 text.
std::string_view first_characters(std::string_view text, std::size_t count) {
  // Each pass steps over one code point, with next_utf8_code_point advancing index past it. The
  // loop stops after `count` code points or at the end of the text, so the cut never splits a
  // multi-byte sequence. Example: "héllo" with count 2 takes 'h' (1 byte) and 'é' (2 bytes), so
  // index is 3 and the result is "hé".
  std::size_t index = 0;
  char32_t ignored = 0;
  for (std::size_t taken = 0; taken < count && index < text.size(); ++taken) next_utf8_code_point(text, index, ignored);
  return text.substr(0, index);
}

// The status and its standard reason phrase ("404 Not Found"); the number
// alone for a status without one.
std::string status_text(long status) {
  const auto phrase = standard_reason_phrase(status);
  return phrase ? std::to_string(status) + " " + std::string(*phrase) : std::to_string(status);
}

// The application log's last entries, oldest first; none when it cannot be read.
std::vector<AppLogEntry> report_log_tail(const EngineDirectories& directories) {
  // read_app_log gives the newest entry first.
  auto newest_first = read_app_log(directories, kReportLogEntries);
  if (!newest_first) return {};
  // Reversed into the oldest-first order that ErrorReportBody::logs keeps.
  std::reverse(newest_first->begin(), newest_first->end());
  return std::move(newest_first).value();
}

}  // namespace

Result<JsonValue> get_app_info(DispatchContext& context) {
  JsonValue info = JsonValue::object();
  // Render jobs running at this moment, counted from the shared registry.
  info["activeRenderJobs"] = context.services.render_jobs.active_count();
  info["name"] = "Clipmora";
  info["version"] = std::string(kEngineVersion);
  return info;
}

Result<JsonValue> send_error_report(DispatchContext& context, ReportParams params) {
  const EngineServices& services = context.services;
  ErrorReportBody body;
  body.app_version = kEngineVersion;
  // Trimmed before cutting, so leading or trailing white space does not use up the 4,000-character
  // allowance.
  body.note = first_characters(trim_white_space(params.note), kReportNoteCharacters);
  body.os = kReportSystem;
  body.logs = report_log_tail(services.directories);
  body.setup = current_setup_status(context);

  // The base request comes from the update client, aimed at the deployment's `reports` address.
  // Method, content type, body and timeout are set on top of it.
  HttpRequest request = services.update_client.request_to(services.deployment.address_of("reports"));
  request.method = "POST";
  request.headers.push_back({"Content-Type", "application/json"});
  request.body = write_wire_json(to_json_value(body));
  request.total_timeout = kReportTimeout;
  // The wait ends early once context.stop is requested.
  HttpResult sent = send_http_request(request, context.stop);
  if (!sent) return fail(fill_message("Không gửi được báo lỗi: {}", {sent.error().cause}));
  const long status = sent.response().status;
  // Any status outside 2xx is refused. The message names the URL and the status text, for example
  // "404 Not Found".
  if (status < 200 || status > 299) {
    return fail(fill_message("Không gửi được báo lỗi đến {}: Máy chủ nhận báo lỗi trả mã {}.",
                             {request.url, status_text(status)}));
  }
  auto receipt = read_json_text<ReportReceipt>(sent.response().body);
  if (!receipt) return fail(fill_message("Máy chủ trả phản hồi không hợp lệ: {}", {receipt.error()}));

  (void)append_app_log(services.directories, "info", "báo lỗi", fill_message("Đã gửi báo lỗi mã {}.", {receipt->id}));
  return JsonValue(receipt->id);
}

}  // namespace clipmora::arms
