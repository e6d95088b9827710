#pragma once

// The window icon: shell/resources/clipmora-icon.png, built into the program.

#include <string_view>

namespace clipmora {

std::string_view window_icon_png();

}  // namespace clipmora
