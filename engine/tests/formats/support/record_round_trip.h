#pragma once

// Written records read back: a record written by each writer (the pretty file
// form, the generic value and that value on the wire) reads back equal. And a
// small source of random member values for generated records.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <string_view>

#include "json/json_record.h"
#include "json/json_wire_writer.h"

namespace clipmora::testing_records {

template <class T>
void expect_round_trip(const T& record) {
  const std::string pretty = write_pretty_json(record);
  const auto from_file = read_json_text<T>(pretty);
  ASSERT_TRUE(from_file.ok()) << from_file.error() << "\n" << pretty;
  EXPECT_TRUE(*from_file == record) << pretty;

  const JsonValue value = to_json_value(record);
  const auto from_value = read_json_value<T>(value);
  ASSERT_TRUE(from_value.ok()) << from_value.error();
  EXPECT_TRUE(*from_value == record);

  // The wire line, read by the text reader and as a generic value.
  const std::string wire = write_wire_json(value);
  const auto from_wire = read_json_text<T>(wire);
  ASSERT_TRUE(from_wire.ok()) << from_wire.error() << "\n" << wire;
  EXPECT_TRUE(*from_wire == record) << wire;
  const auto wire_value = read_json_text<JsonValue>(wire);
  ASSERT_TRUE(wire_value.ok()) << wire_value.error();
  const auto from_wire_value = read_json_value<T>(*wire_value);
  ASSERT_TRUE(from_wire_value.ok()) << from_wire_value.error() << "\n" << wire;
  EXPECT_TRUE(*from_wire_value == record) << wire;
}

// Member values drawn from a fixed seed: texts mix ASCII (control
// characters, quotes and backslashes included), Vietnamese letters and
// characters outside the basic plane; numbers reach the ends of their range.
class RandomMembers {
 public:
  explicit RandomMembers(std::uint32_t seed) : engine_(seed) {}

  std::string text() {
    static constexpr std::string_view pool[] = {"a",    "Z", "0", " ", "\"",     "\\", "/", "\n", "\t", "\x01",
                                                "\x7f", "ệ", "Đ", "ữ", "\u2028", "😀", "{", "}",  ":",  ","};
    std::string out;
    const auto length = below(12);
    for (std::uint64_t i = 0; i < length; ++i) out.append(pool[below(std::size(pool))]);
    return out;
  }
  std::optional<std::string> maybe_text() { return flag() ? std::optional<std::string>(text()) : std::nullopt; }
  std::uint64_t u64() {
    switch (below(4)) {
      case 0:
        return 0;
      case 1:
        return UINT64_MAX;
      default:
        return engine_();
    }
  }
  std::optional<std::uint64_t> maybe_u64() { return flag() ? std::optional<std::uint64_t>(u64()) : std::nullopt; }
  std::uint32_t u32() { return static_cast<std::uint32_t>(u64()); }
  bool flag() { return below(2) == 1; }
  std::uint64_t below(std::uint64_t bound) {
    return std::uniform_int_distribution<std::uint64_t>(0, bound - 1)(engine_);
  }

 private:
  std::mt19937_64 engine_;
};

inline constexpr int generated_records = 200;

}  // namespace clipmora::testing_records
