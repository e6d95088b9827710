/*
 * Turns progress payloads into project log lines while passing every payload on. progress_entry
 * reads message, stage, model, keyNumber and reason from an object payload and builds a dedupe
 * key, a level and a log text. log_correction_progress compares that key with the last one under a
 * mutex and appends only when it differs. project_progress_sink puts one shared logger behind an
 * EventSink, so every copy of the sink shares one last key.
 */
#include "methods/project_progress_logger.h"

#include <memory>
#include <optional>
#include <string_view>

#include "core/message_format.h"
#include "storage/app_log.h"

namespace clipmora {
namespace {

// The member as text; empty when missing or not a text.
std::string text_member(const JsonValue& payload, std::string_view name) {
  auto member = payload.find(name);
  if (member == payload.end() || !member->is_string()) return {};
  return member->get<std::string>();
}

// The member as an unsigned whole number; none when missing or not one.
std::optional<std::uint64_t> unsigned_member(const JsonValue& payload, std::string_view name) {
  auto member = payload.find(name);
  if (member == payload.end()) return std::nullopt;
  // A negative signed number gives none. So keyNumber -1 adds nothing to the key or the message.
  if (member->is_number_unsigned()) return member->get<std::uint64_t>();
  if (member->is_number_integer() && member->get<std::int64_t>() >= 0) {
    return static_cast<std::uint64_t>(member->get<std::int64_t>());
  }
  return std::nullopt;
}

// Drops only '0' to '9'. "Đoạn 3/10" and "Đoạn 4/10" both become "Đoạn /", so progress that
// changes only a counter counts as a repeat.
std::string without_ascii_digits(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c < '0' || c > '9') out.push_back(c);
  }
  return out;
}

struct ProgressEntry {
  std::string key;  // the dedupe key
  std::string level;
  std::string message;
};

std::optional<ProgressEntry> progress_entry(const JsonValue& payload) {
  if (!payload.is_object()) return std::nullopt;
  auto message = payload.find("message");
  if (message == payload.end() || !message->is_string()) return std::nullopt;

  const auto& text = message->get_ref<const std::string&>();
  const std::string stage = text_member(payload, "stage");
  const std::string model = text_member(payload, "model");
  const std::string reason = text_member(payload, "reason");
  const auto key_number = unsigned_member(payload, "keyNumber");
  const std::string key_number_text = key_number ? std::to_string(*key_number) : std::string();

  ProgressEntry entry;
  entry.key = stage + "|" + without_ascii_digits(text) + "|" + model + "|" + key_number_text + "|" + reason;
  // The match is case-sensitive: a stage of "key_failed" logs a warning, while "FAILED" logs info.
  entry.level =
      stage.find("fail") != std::string::npos || stage.find("error") != std::string::npos ? "warning" : "info";
  entry.message = text;
  // The key and model suffix is added only when both are present. A keyNumber without a model
  // appears in the dedupe key but not in the text.
  if (key_number && !model.empty()) entry.message += fill_message(" · khóa {} × {}", {key_number_text, model});
  if (!reason.empty()) entry.message += fill_message(" · {}", {reason});
  return entry;
}

}  // namespace

ProjectProgressLogger::ProjectProgressLogger(std::filesystem::path project_folder, EventSink inner)
    : project_folder_(std::move(project_folder)), inner_(std::move(inner)) {}

void ProjectProgressLogger::log_correction_progress(JsonValue payload) {
  if (auto entry = progress_entry(payload)) {
    std::lock_guard lock(mutex_);
    // Only back-to-back repeats are skipped. Events A, B, A log all three lines.
    if (entry->key != last_key_) {
      last_key_ = std::move(entry->key);
      (void)append_project_log(project_folder_, entry->level, "tiến độ", entry->message);
    }
  }
  // The payload is forwarded outside the lock, including payloads that are not objects or have no
  // text message.
  inner_(std::move(payload));
}

EventSink project_progress_sink(std::filesystem::path project_folder, EventSink inner) {
  // std::mutex makes the logger non-copyable, so it lives behind a shared_ptr. Copies of the
  // EventSink then share one lock and one last key.
  auto logger = std::make_shared<ProjectProgressLogger>(std::move(project_folder), std::move(inner));
  return EventSink([logger](JsonValue payload) { logger->log_correction_progress(std::move(payload)); });
}

}  // namespace clipmora
