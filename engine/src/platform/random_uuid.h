#pragma once

// Random identifiers for temporary file names.

#include <string>

#include "rpc/engine_result.h"

namespace clipmora {

// A random UUID version 4 in its lower-case hyphenated form
// ("xxxxxxxx-xxxx-4xxx-yxxx-xxxxxxxxxxxx"), from the system's random source.
// Fails with the operating system's error text.
EngineResult<std::string> random_uuid_v4();

}  // namespace clipmora
