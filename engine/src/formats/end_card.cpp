/*
 * Builds the JSON table through which EndCard is read and written.
 */
#include "formats/end_card.h"

namespace clipmora {

const JsonRecordFormat<EndCard>& json_record_format(std::type_identity<EndCard>) {
  // Every member is defaulted, so {} reads as a card with empty texts shown for 3000 ms, while an
  // unknown member name is still refused.
  static const JsonRecordFormat<EndCard> format("EndCard", JsonStrictness::strict, {
      defaulted_member("shopName", &EndCard::shop_name),
      defaulted_member("phone", &EndCard::phone),
      defaulted_member("address", &EndCard::address),
      defaulted_member("note", &EndCard::note),
      defaulted_member("durationMs", &EndCard::duration_ms),
  });
  return format;
}

}  // namespace clipmora
