/*
 * Defines the lenient JSON format of StoredProjectHead, the project list's partial view of
 * project.json. Three custom codecs reduce heavy members to what a summary row needs: presence
 * flags for plan and analysis, element counts for corrections and exports, and the list of source
 * durations. Each codec supports both paths the record reader may take: streaming from text
 * (read_text) and reading an already parsed JsonValue (read_value). Their writers emit the reduced
 * value, so writing a head gives booleans, counts and a number array rather than the original
 * members.
 */
#include "storage/project_head.h"

namespace clipmora {
namespace {

// Whether a value stands that is not `null`; the value itself is skipped.
struct JsonPresenceCodec {
  using value_type = bool;
  // Consumes a `null` if one stands here; otherwise skips whatever value follows without building
  // it, so even a large plan costs only a scan.
  bool read_text(JsonTextReader& reader, bool& present) const {
    bool was_null = false;
    if (!reader.read_null_if_present(was_null)) return false;
    if (!was_null && !reader.skip_value()) return false;
    present = !was_null;
    return true;
  }
  // Any non-null value counts, so `false` and `{}` both yield true.
  Status read_value(const JsonValue& value, bool& present) const {
    present = !value.is_null();
    return {};
  }
  JsonValue to_value(bool present) const { return JsonValue(present); }
  void write_pretty(JsonPrettyWriter& writer, bool present) const { writer.boolean(present); }
};

// The number of elements of an array whose elements are skipped.
struct JsonElementCountCodec {
  using value_type = std::uint64_t;
  bool read_text(JsonTextReader& reader, std::uint64_t& count) const {
    // Checked before opening, so a member that is not an array fails with a type message naming "a
    // sequence".
    if (reader.peek() != '[') return reader.fail_wrong_kind("a sequence");
    if (!reader.open_array()) return false;
    std::uint64_t counted = 0;
    JsonEntries entries;
    bool ok = true;
    for (;;) {
      bool present = false;
      // next_element reports through `present` whether another element follows, and each element
      // is skipped rather than parsed. A failure in either call clears ok and stops counting; for
      // example, `[1, {"a":2}, 3]` counts 3.
      if (!reader.next_element(entries, present) || (present && !reader.skip_value())) {
        ok = false;
        break;
      }
      if (!present) break;
      ++counted;
    }
    // close_array is called even after a failure, with ok telling it whether the array was read
    // whole; `count` is written only on success.
    if (!reader.close_array(ok)) return false;
    count = counted;
    return true;
  }
  Status read_value(const JsonValue& value, std::uint64_t& count) const {
    if (!value.is_array()) return fail(invalid_type_message(describe_found_value(value), "a sequence"));
    count = value.size();
    return {};
  }
  JsonValue to_value(std::uint64_t count) const { return JsonValue(count); }
  void write_pretty(JsonPrettyWriter& writer, std::uint64_t count) const { writer.unsigned_number(count); }
};

std::vector<std::uint64_t> durations_of(const std::vector<StoredSourceHead>& heads) {
  std::vector<std::uint64_t> durations;
  durations.reserve(heads.size());
  for (const auto& head : heads) durations.push_back(head.duration_ms);
  return durations;
}

// The `sources` array (of StoredSourceHead) as the list of their durations.
struct StoredSourceHeadsCodec {
  using value_type = std::vector<std::uint64_t>;
  // Parses the elements as StoredSourceHead records, then keeps only each one's durationMs, so
  // `[{"durationMs":1500},{}]` becomes {1500, 0}.
  bool read_text(JsonTextReader& reader, value_type& durations) const {
    std::vector<StoredSourceHead> heads;
    if (!read_json(reader, heads)) return false;
    durations = durations_of(heads);
    return true;
  }
  Status read_value(const JsonValue& value, value_type& durations) const {
    auto heads = read_json_value<std::vector<StoredSourceHead>>(value);
    if (!heads) return heads.failure();
    durations = durations_of(*heads);
    return {};
  }
  // Writing yields a plain array of numbers, not the `sources` objects.
  JsonValue to_value(const value_type& durations) const { return to_json_value(durations); }
  void write_pretty(JsonPrettyWriter& writer, const value_type& durations) const { write_json(writer, durations); }
};

}  // namespace

const JsonRecordFormat<StoredSourceHead>& json_record_format(std::type_identity<StoredSourceHead>) {
  // Lenient, so the other members of each source element are ignored.
  static const JsonRecordFormat<StoredSourceHead> format(
      "StoredSourceHead", JsonStrictness::lenient,
      {
          defaulted_member("durationMs", &StoredSourceHead::duration_ms),
      });
  return format;
}

const JsonRecordFormat<StoredProjectHead>& json_record_format(std::type_identity<StoredProjectHead>) {
  // The five required members must be present. The defaulted ones keep the struct's defaults
  // (false, empty, 0) when absent, and members not named below are skipped.
  static const JsonRecordFormat<StoredProjectHead> format(
      "StoredProjectHead", JsonStrictness::lenient,
      {
          required_member("id", &StoredProjectHead::id),
          required_member("name", &StoredProjectHead::name),
          required_member("mode", &StoredProjectHead::mode),
          required_member("sourcePaths", &StoredProjectHead::source_paths),
          required_member("updatedAt", &StoredProjectHead::updated_at),
          defaulted_member("plan", &StoredProjectHead::has_plan, JsonPresenceCodec{}),
          defaulted_member("sources", &StoredProjectHead::source_durations, StoredSourceHeadsCodec{}),
          defaulted_member("analysis", &StoredProjectHead::has_analysis, JsonPresenceCodec{}),
          defaulted_member("corrections", &StoredProjectHead::correction_count, JsonElementCountCodec{}),
          defaulted_member("exports", &StoredProjectHead::export_count, JsonElementCountCodec{}),
      });
  return format;
}

}  // namespace clipmora
