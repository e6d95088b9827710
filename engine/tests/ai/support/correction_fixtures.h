#pragma once

// The transcript correction against a fake OpenAI provider on 127.0.0.1:
// settings with the provider as the default, a run with its events
// collected, and the sentences each request carried.

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "ai/successful_pair_cache.h"
#include "ai/support/ai_fixtures.h"
#include "ai/transcript_correction.h"
#include "vocabulary/event_sink.h"
#include "formats/analysis_records.h"
#include "formats/transcript_file.h"
#include "support/fake_ai_provider.h"

namespace clipmora::testing {

// The sentences of the transcript.json a correction request sent.
std::vector<TranscriptFileSentence> sent_sentences(const RecordedRequest& request);
// The model a request asked for and the key it carried.
std::string model_of(const RecordedRequest& request);
std::string key_of(const RecordedRequest& request);

// A reply with every sent sentence's text made by `rewrite`.
ScriptedReply corrected_reply(const RecordedRequest& request,
                              const std::function<std::string(const std::string&)>& rewrite);
// A reply with every sent sentence's text in upper case (ASCII).
ScriptedReply upper_case_reply(const RecordedRequest& request);

// "cau 0", "cau 1", ...: the texts of `count` sentences.
std::vector<std::string> numbered_texts(std::size_t count);
ProjectAnalysis analysis_of(std::vector<AnalyzedSource> sources);

// Progress events as they arrive, from any thread.
class EventLog {
 public:
  EventSink sink();
  std::vector<JsonValue> events() const;
  std::vector<std::string> stages() const;
  // Waits (with a deadline) until an event of this stage has arrived `count` times.
  bool wait_for_stage(const std::string& stage, std::size_t count = 1) const;

 private:
  mutable std::mutex mutex_;
  std::vector<JsonValue> events_;
};

class CorrectionRun {
 public:
  CorrectionRun();

  // The OpenAI entry (the default provider) with these keys and models.
  void configure(const std::vector<std::string>& keys, const std::string& models, std::uint64_t sweep_delay_ms);

  // Runs a correction of the analysis until it ends; `stop` plays the end
  // of the engine's input.
  Result<CorrectionRunResult> run(const ProjectAnalysis& analysis, CorrectionTaskControl& control,
                                        const std::map<std::string, std::string>& scripts = {},
                                        const std::optional<std::string>& project_id = std::nullopt,
                                        std::stop_token stop = {});

  // The application log's entries of this area, as "level|message".
  std::vector<std::string> app_log(const std::string& area) const;
  // The trace records under logs/external-traces/openai, by group and attempt.
  std::vector<JsonValue> external_traces() const;
  std::uint64_t usage_of(const std::string& key) const;

  FakeAiProvider provider;
  EventLog log;
  std::vector<std::int64_t> pauses;
  AiTestFolders folders;

 private:
  std::unique_ptr<AiSettingsStore> store_;
  SuccessfulPairCache successes_;
};

}  // namespace clipmora::testing
