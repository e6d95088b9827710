#pragma once

// The sentence files of a video's working folder: the same sentence list as
// `<base>.json` (a TranscriptFile), `<base>.srt` and `<base>.txt`, all with
// LF line ends, each written in place.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "formats/transcript_file.h"

namespace clipmora {

// {"sentences": [...]} in the pretty form; also the transcript attachment of
// provider requests.
std::string encode_transcript_file(const std::vector<TranscriptFileSentence>& sentences);

// One cue per sentence, numbered from 1 in list order, "HH:MM:SS,mmm" times
// (hours not wrapped), cues separated by an empty line, one LF at the end;
// empty for no sentences.
std::string encode_sentence_srt(const std::vector<TranscriptFileSentence>& sentences);

// The texts joined by LF, with none after the last.
std::string encode_sentence_text(const std::vector<TranscriptFileSentence>& sentences);

// Creates or truncates the file and writes the bytes. Fails with
// "Không ghi được {}: {}" (the full path, the cause).
Status write_working_file(const std::filesystem::path& path, std::string_view bytes);

// `<base>.json`, `<base>.srt` and `<base>.txt` in the folder, in this order;
// the first failure ends the call.
Status write_sentence_files(const std::filesystem::path& folder, std::string_view base_name,
                                  const std::vector<TranscriptFileSentence>& sentences);

}  // namespace clipmora
