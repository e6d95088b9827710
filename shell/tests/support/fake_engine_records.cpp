#include "support/fake_engine_records.h"

#include <algorithm>
#include <sstream>

#include "core/json_value.h"
#include "json/json_record.h"
#include "testing/file_contents.h"

namespace clipmora::testing {

std::vector<FakeEngineRecord> read_fake_engine_records(const std::filesystem::path& data_dir) {
  std::vector<FakeEngineRecord> records;
  for (const auto& entry : std::filesystem::directory_iterator(data_dir)) {
    const std::string name = entry.path().filename().string();
    if (!name.starts_with("fake-engine-")) continue;
    FakeEngineRecord record;
    // The pid is read from the name after the prefix. std::stoi stops at the first non-digit, so
    // fake-engine-12.log gives 12, and it throws when no digits follow.
    record.pid = std::stoi(name.substr(std::string("fake-engine-").size()));
    std::istringstream lines(file_text(entry.path()));
    for (std::string line; std::getline(lines, line);) {
      auto fact = read_json_text<JsonValue>(line);
      // Only lines that parse as an object with exactly one key count. Other lines are skipped,
      // and unknown keys are ignored.
      if (!fact || !fact->is_object() || fact->size() != 1) continue;
      const std::string key = fact->begin().key();
      const JsonValue& value = fact->front();
      if (key == "started") record.started = value.get<std::int64_t>();
      if (key == "argv") record.arguments = value.get<std::vector<std::string>>();
      if (key == "cwd") record.working_folder = value.get<std::string>();
      if (key == "environment") record.environment = value.get<std::vector<std::string>>();
      if (key == "deathSignal") record.death_signal = value.get<int>();
      if (key == "line") record.lines.push_back(value.get<std::string>());
      if (key == "descriptors") {
        // Descriptor numbers arrive as JSON object keys, hence the conversion from text. A
        // repeated number keeps the last target.
        for (const auto& [number, target] : value.items()) record.descriptors[std::stoi(number)] = target;
      }
    }
    records.push_back(std::move(record));
  }
  // Directory iteration order is unspecified, so sorting by the monotonic start reading is what
  // gives start order.
  std::sort(records.begin(), records.end(), [](const auto& a, const auto& b) { return a.started < b.started; });
  return records;
}

}  // namespace clipmora::testing
