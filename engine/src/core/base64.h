#pragma once

// Base64 text of bytes (RFC 4648 standard alphabet, "=" padding, no line
// breaks), as data URLs carry it.

#include <string>
#include <string_view>

namespace clipmora {

std::string encode_base64(std::string_view bytes);

}  // namespace clipmora
