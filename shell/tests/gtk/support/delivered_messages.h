#pragma once

// What the shell's delivery scripts hand to the page.

#include <string>
#include <vector>

#include "core/json_value.h"
#include "gtk/page_messenger.h"

namespace clipmora::testing {

// The JSON argument of one delivery script.
JsonValue delivered(const std::string& script);

// Every script queued in the messenger, oldest first, as what it delivers.
std::vector<JsonValue> drain_delivered(PageMessenger& messenger);

}  // namespace clipmora::testing
