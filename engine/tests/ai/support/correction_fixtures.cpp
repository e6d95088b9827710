/*
 * Helpers the correction tests share. Some read back what a recorded request to the fake provider
 * carried: its transcript.json sentences, its model and its key. Others build replies from those
 * sentences, collect progress events behind a mutex, and wrap one correction run over test folders
 * whose OpenAI origin points at the fake. CorrectionRun builds its settings store in its
 * constructor, so configure must come before run. After a run, app_log, external_traces and
 * usage_of read what the run left in the data folder and the store.
 */
#include "ai/support/correction_fixtures.h"

#include <algorithm>
#include <cctype>
#include <sstream>

#include "json/json_record.h"
#include "support/project_fixtures.h"
#include "testing/waiting.h"

namespace clipmora::testing {

// A request with no transcript.json attachment, or one that does not parse as a TranscriptFile,
// yields an empty list rather than a failure, so size assertions see zero.
std::vector<TranscriptFileSentence> sent_sentences(const RecordedRequest& request) {
  const auto text = attached_text_file(request, "transcript.json");
  if (!text) return {};
  auto file = read_json_text<TranscriptFile>(*text);
  return file ? file->sentences : std::vector<TranscriptFileSentence>{};
}

std::string model_of(const RecordedRequest& request) { return JsonValue::parse(request.body).at("model"); }

// Only a leading "Bearer " (7 characters) is cut. "Bearer k1" gives "k1", and a header without the
// prefix is returned as it stands.
std::string key_of(const RecordedRequest& request) {
  const std::string bearer = request.header("authorization");
  return bearer.starts_with("Bearer ") ? bearer.substr(7) : bearer;
}

// Each sent id comes back in sent order with its text passed through rewrite, wrapped as an OpenAI
// reply whose content is the JSON text {"sentences":[...]}. A request without a transcript
// attachment gets an empty sentences array.
ScriptedReply corrected_reply(const RecordedRequest& request,
                              const std::function<std::string(const std::string&)>& rewrite) {
  JsonValue sentences = JsonValue::array();
  for (const auto& sentence : sent_sentences(request)) {
    sentences.push_back({{"id", sentence.id}, {"text", rewrite(sentence.text)}});
  }
  return ScriptedReply{200, openai_reply(JsonValue{{"sentences", std::move(sentences)}}.dump())};
}

ScriptedReply upper_case_reply(const RecordedRequest& request) {
  return corrected_reply(request, [](std::string text) {
    // The cast to unsigned char keeps toupper's argument in the range it accepts, including for
    // bytes of multibyte UTF-8 text.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
    return text;
  });
}

// The sink captures this, so the EventLog must outlive every use of the returned sink. The lock
// lets the run's thread append while the test thread reads.
EventSink EventLog::sink() {
  return EventSink([this](JsonValue payload) {
    std::lock_guard lock(mutex_);
    events_.push_back(std::move(payload));
  });
}

// Returns a copy taken under the lock, so callers can iterate it while new events keep arriving.
std::vector<JsonValue> EventLog::events() const {
  std::lock_guard lock(mutex_);
  return events_;
}

std::vector<std::string> EventLog::stages() const {
  std::vector<std::string> stages;
  for (const auto& event : events()) stages.push_back(event["stage"]);
  return stages;
}

// Each poll recounts from a fresh snapshot of stages, so with count 2 it waits for the stage's
// second arrival. The result is whatever eventually reports.
bool EventLog::wait_for_stage(const std::string& stage, std::size_t count) const {
  return eventually([&] {
    const auto seen = stages();
    return static_cast<std::size_t>(std::count(seen.begin(), seen.end(), stage)) >= count;
  });
}

// The fake provider's origin replaces the OpenAI one, so every call the run makes lands on the
// fake. No environment key is given.
CorrectionRun::CorrectionRun() {
  AiProviderOrigins origins;
  origins.openai = provider.origin();
  store_ = folders.store(std::nullopt, origins);
}

void CorrectionRun::configure(const std::vector<std::string>& keys, const std::string& models,
                              std::uint64_t sweep_delay_ms) {
  configure_openai(*store_, keys, models, sweep_delay_ms);
}

Result<CorrectionRunResult> CorrectionRun::run(const ProjectAnalysis& analysis, CorrectionTaskControl& control,
                                                     const std::map<std::string, std::string>& scripts,
                                                     const std::optional<std::string>& project_id,
                                                     std::stop_token stop) {
  // The pause callback only records each pause in milliseconds, which is what tests read from
  // pauses. successes_ is shared by every run of this object, so a later run can begin with the
  // pair that served last.
  const AiCallContext context{folders.directories(), *store_, successes_, std::move(stop),
                              [this](std::chrono::milliseconds pause) { pauses.push_back(pause.count()); }};
  const EventSink sink = log.sink();
  return correct_transcripts(context, analysis, scripts, project_id, sink, control);
}

std::vector<std::string> CorrectionRun::app_log(const std::string& area) const {
  std::vector<std::string> lines;
  // The log is JSON lines, one object a line. Only entries whose area matches are kept, formatted
  // as "level|message".
  std::istringstream text(file_text(folders.data() / "logs" / "app.log.jsonl"));
  for (std::string line; std::getline(text, line);) {
    const auto entry = JsonValue::parse(line);
    if (entry["area"] == area) lines.push_back(entry["level"].get<std::string>() + "|" + entry["message"].get<std::string>());
  }
  return lines;
}

std::vector<JsonValue> CorrectionRun::external_traces() const {
  std::vector<JsonValue> records;
  const auto folder = folders.data() / "logs" / "external-traces" / "openai";
  // Only .json files count. The stable sort by (groupNumber, attempt) puts records in call order
  // whatever order folder_entries lists them in, and ties keep listing order.
  for (const auto& name : folder_entries(folder)) {
    if (name.ends_with(".json")) records.push_back(JsonValue::parse(file_text(folder / name)));
  }
  std::stable_sort(records.begin(), records.end(), [](const JsonValue& a, const JsonValue& b) {
    return std::pair(a["metadata"]["groupNumber"], a["metadata"]["attempt"]) <
           std::pair(b["metadata"]["groupNumber"], b["metadata"]["attempt"]);
  });
  return records;
}

std::uint64_t CorrectionRun::usage_of(const std::string& key) const { return openai_key_usage(*store_, key); }

std::vector<std::string> numbered_texts(std::size_t count) {
  std::vector<std::string> texts;
  for (std::size_t i = 0; i < count; ++i) texts.push_back("cau " + std::to_string(i));
  return texts;
}

ProjectAnalysis analysis_of(std::vector<AnalyzedSource> sources) { return ProjectAnalysis{1, std::move(sources)}; }

}  // namespace clipmora::testing
