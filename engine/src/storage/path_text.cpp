/*
 * Turns a path's native byte string into UTF-8 text, decoded lossily.
 */
#include "storage/path_text.h"

#include "media/speech_text.h"

namespace clipmora {

std::string path_text(const std::filesystem::path& path) { return decode_utf8_lossy(path.native()); }

}  // namespace clipmora
