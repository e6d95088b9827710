#pragma once

// The text operations from which every line of a caption file (ASS, the
// subtitle format of FFmpeg's `ass` filter) is written: its time form, its
// event line, and plain text made safe to draw.

#include <cstdint>
#include <string>
#include <string_view>

namespace clipmora {

// "h:mm:ss.cc": rounded to the nearest centisecond (halves up), hours with as
// many digits as they need. 61,234 ms gives "0:01:01.23".
std::string ass_time(std::uint64_t ms);

// Appends the event line "Dialogue: {layer},{start},{end},{style},,0,0,0,,{text}"
// and a line feed.
void write_dialogue_line(std::string& out, std::uint8_t layer, std::uint64_t start_ms, std::uint64_t end_ms,
                         std::string_view style, std::string_view text);

// Plain text (a hook, a subtitle word, an end-card line) as event text that is
// drawn exactly as written and can never restyle the caption: "{" and "}"
// become "\{" and "\}"; every carriage return and every line feed becomes a
// line break "\N"; a backslash, which the subtitle renderer cannot escape, is
// followed by the invisible word joiner U+2060, so that it is drawn as a
// backslash and never read as part of a tag; NUL and the other control
// characters are dropped; a malformed byte becomes U+FFFD; white space is then
// trimmed from both ends.
std::string escape_ass_text(std::string_view text);

// The text in Unicode upper case (full mapping: "giá" gives "GIÁ", "ß" "SS").
std::string upper_case_text(std::string_view text);

}  // namespace clipmora
