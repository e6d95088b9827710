#pragma once

// The shell's static configuration: its identity, its one window "main", the
// policy and text of the loading page shown before the interface of a slot,
// and the window icon. Decided when the shell is built, never read from disk.

#include "desktop/app_configuration.h"

namespace clipmora {

inline constexpr std::string_view kProductName = "Clipmora";
// Names the application's data and configuration folders.
inline constexpr std::string_view kAppIdentifier = "com.tevanor.clipmora";
inline constexpr std::string_view kMainWindowLabel = "main";

AppConfiguration generate_context();

}  // namespace clipmora
