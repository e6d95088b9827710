/*
 * Checks the text form of a persisted slot state and the rules for reading it back.
 * persisted_state_text writes a fixed pretty layout. parse_persisted_state accepts that layout,
 * members in any order with unknown ones skipped, and a six-item array, and turns every other text
 * into no state at all. Each table case carries a name that is printed when it fails.
 */
#include "slots/slot_state.h"
#include "support/slot_printers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace clipmora {
namespace {

// Slot b active and pending, no boot attempted yet, with a and 0.2.0 as last known good; every
// accepted text in the reading tests must give this value.
const PersistedState kPendingB{Slot::b, Slot::a, "0.3.1", "0.2.0", true, false};

// The exact written layout: two-space indent, one member per line in field order, no line feed
// after the closing brace.
const std::string kPendingBText =
    "{\n"
    "  \"activeSlot\": \"b\",\n"
    "  \"lastKnownGoodSlot\": \"a\",\n"
    "  \"runtimeVersion\": \"0.3.1\",\n"
    "  \"lastKnownGoodVersion\": \"0.2.0\",\n"
    "  \"pendingHealthCheck\": true,\n"
    "  \"bootAttempted\": false\n"
    "}";

TEST(PersistedStateTest, IsWrittenAsEightPrettyLinesWithoutAFinalLineFeed) {
  const std::string text = persisted_state_text(kPendingB);
  EXPECT_EQ(text, kPendingBText);
  // Seven line feeds make eight lines: one after the opening brace and one after each of the six
  // members, none at the end.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 7);

  // The version holds a quote and a backslash; writing must escape each, and reading the written
  // text must give back the same state.
  const PersistedState quoted{Slot::a, Slot::a, "1.0.0-\"rc\"\\1", "1.0.0", false, false};
  EXPECT_NE(persisted_state_text(quoted).find("\"runtimeVersion\": \"1.0.0-\\\"rc\\\"\\\\1\",\n"), std::string::npos);
  EXPECT_EQ(parse_persisted_state(persisted_state_text(quoted)), quoted);
}

TEST(PersistedStateTest, AcceptsMembersInAnyOrderWithOthersSkippedBlanksAroundAndTheArrayForm) {
  struct Case {
    std::string name;
    std::string text;
  };
  // Unknown members may hold any JSON value, including nested objects, arrays, null and exponent
  // numbers, and are skipped. The array form lists the six fields by position in declaration
  // order. Blanks around the value include tab and carriage return.
  const std::vector<Case> cases = {
      {"as written", kPendingBText},
      {"reordered with other members",
       R"({"bootAttempted":false,"note":{"x":[1,{"y":null}]},"pendingHealthCheck":true,)"
       R"("lastKnownGoodVersion":"0.2.0","runtimeVersion":"0.3.1","extra":"c",)"
       R"("lastKnownGoodSlot":"a","activeSlot":"b","extra2":-1.5e3})"},
      {"blanks around", " \t\r\n" + kPendingBText + "\r\n\t "},
      {"array of six", R"(["b","a","0.3.1","0.2.0",true,false])"},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_persisted_state(c.text), kPendingB) << c.name;
}

TEST(PersistedStateTest, AnyDepartureFromTheReadingRulesIsNoState) {
  const std::string valid = R"({"activeSlot":"b","lastKnownGoodSlot":"a","runtimeVersion":"0.3.1",)"
                            R"("lastKnownGoodVersion":"0.2.0","pendingHealthCheck":true,"bootAttempted":false})";
  struct Case {
    std::string name;
    std::string text;
  };
  // Each case breaks one rule: only blanks may surround the single value, and each of the six
  // members appears exactly once. A slot is exactly lower-case a or b, versions are strings, flags
  // are the literals true or false, and the array holds exactly six items.
  const std::vector<Case> cases = {
      {"empty", ""},
      {"blanks only", " \n "},
      {"byte-order mark", "\xEF\xBB\xBF" + valid},
      {"trailing text", valid + " x"},
      {"a second value", valid + valid},
      {"trailing comma inside",
       R"({"activeSlot":"b","lastKnownGoodSlot":"a","runtimeVersion":"0.3.1",)"
       R"("lastKnownGoodVersion":"0.2.0","pendingHealthCheck":true,"bootAttempted":false,})"},
      {"bootAttempted missing",
       R"({"activeSlot":"b","lastKnownGoodSlot":"a","runtimeVersion":"0.3.1",)"
       R"("lastKnownGoodVersion":"0.2.0","pendingHealthCheck":true})"},
      {"activeSlot twice",
       R"({"activeSlot":"b","activeSlot":"b","lastKnownGoodSlot":"a","runtimeVersion":"0.3.1",)"
       R"("lastKnownGoodVersion":"0.2.0","pendingHealthCheck":true,"bootAttempted":false})"},
      {"slot c",
       R"({"activeSlot":"c","lastKnownGoodSlot":"a","runtimeVersion":"0.3.1",)"
       R"("lastKnownGoodVersion":"0.2.0","pendingHealthCheck":true,"bootAttempted":false})"},
      {"slot in upper case",
       R"({"activeSlot":"B","lastKnownGoodSlot":"a","runtimeVersion":"0.3.1",)"
       R"("lastKnownGoodVersion":"0.2.0","pendingHealthCheck":true,"bootAttempted":false})"},
      {"slot as a one-member object",
       R"({"activeSlot":{"b":null},"lastKnownGoodSlot":"a","runtimeVersion":"0.3.1",)"
       R"("lastKnownGoodVersion":"0.2.0","pendingHealthCheck":true,"bootAttempted":false})"},
      {"slot as an empty string",
       R"({"activeSlot":"","lastKnownGoodSlot":"a","runtimeVersion":"0.3.1",)"
       R"("lastKnownGoodVersion":"0.2.0","pendingHealthCheck":true,"bootAttempted":false})"},
      {"version as a number",
       R"({"activeSlot":"b","lastKnownGoodSlot":"a","runtimeVersion":3,)"
       R"("lastKnownGoodVersion":"0.2.0","pendingHealthCheck":true,"bootAttempted":false})"},
      {"version null",
       R"({"activeSlot":"b","lastKnownGoodSlot":"a","runtimeVersion":null,)"
       R"("lastKnownGoodVersion":"0.2.0","pendingHealthCheck":true,"bootAttempted":false})"},
      {"flag as a string",
       R"({"activeSlot":"b","lastKnownGoodSlot":"a","runtimeVersion":"0.3.1",)"
       R"("lastKnownGoodVersion":"0.2.0","pendingHealthCheck":"true","bootAttempted":false})"},
      {"flag as a number",
       R"({"activeSlot":"b","lastKnownGoodSlot":"a","runtimeVersion":"0.3.1",)"
       R"("lastKnownGoodVersion":"0.2.0","pendingHealthCheck":1,"bootAttempted":false})"},
      {"cut short", valid.substr(0, valid.size() - 1)},
      {"array of five", R"(["b","a","0.3.1","0.2.0",true])"},
      {"array of seven", R"(["b","a","0.3.1","0.2.0",true,false,false])"},
      {"null", "null"},
      {"a string", R"("a")"},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_persisted_state(c.text), std::nullopt) << c.name;
}

}  // namespace
}  // namespace clipmora
