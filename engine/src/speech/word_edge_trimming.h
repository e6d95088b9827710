#pragma once

// The form in which the engine compares words: without the punctuation and
// symbols around them, in lower case.

#include <string>
#include <string_view>

namespace clipmora {

// The word from its first to its last alphanumeric character (Unicode
// Alphabetic, or general category Nd, Nl or No), in full Unicode lower case;
// the empty text when it has none. Characters between those two stay.
std::string trim_word_edges(std::string_view word);

}  // namespace clipmora
