#pragma once

// Random identifiers for transient file names.

#include <string>

namespace clipmora {

// A random version-4 UUID in its 36-character lower-case hyphenated form,
// from the operating system's random source.
std::string random_uuid_v4();

}  // namespace clipmora
