#pragma once

#include <string_view>

namespace clipmora {

// The engine's version text: the ready line, the start-up log entry and the
// application info all report this one text.
inline constexpr std::string_view kEngineVersion = "0.2.21";
// The number of the protocol spoken on standard input and output.
inline constexpr int kProtocolVersion = 1;

}  // namespace clipmora
