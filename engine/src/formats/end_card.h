#pragma once

// The shop's end card that a render can append to the video: shop name, phone,
// address, a free note and how long the card stays on screen. Stored in
// `settings/the-cuoi.json` (write_pretty_json gives the file's text: the five
// members in this order, two-space indentation, no line feed at the end), sent
// in render requests and in the parameters of `save_end_card`.
//
// Every member may be left out and then takes its default; a member name
// outside the five is refused. Reading applies no length, character or
// duration rule: those belong to saving.

#include <cstdint>
#include <string>
#include <type_traits>

#include "json/json_record.h"

namespace clipmora {

struct EndCard {
  std::string shop_name;
  std::string phone;
  std::string address;
  std::string note;
  std::uint64_t duration_ms = 3000;

  bool operator==(const EndCard&) const = default;
};
const JsonRecordFormat<EndCard>& json_record_format(std::type_identity<EndCard>);

}  // namespace clipmora
