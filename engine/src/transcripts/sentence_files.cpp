/*
 * Encodes one sentence list three ways, as JSON, as SRT cues and as plain text, and writes them as
 * sibling files. write_sentence_files writes each file directly with write_file_bytes, not through
 * an atomic replace. A failure partway leaves the files already written in place.
 */
#include "transcripts/sentence_files.h"

#include "core/message_format.h"
#include "core/utf8_text.h"
#include "json/json_record.h"
#include "platform/files.h"
#include "transcripts/transcript_export_text.h"

namespace clipmora {

std::string encode_transcript_file(const std::vector<TranscriptFileSentence>& sentences) {
  return write_pretty_json(TranscriptFile{sentences});
}

std::string encode_sentence_srt(const std::vector<TranscriptFileSentence>& sentences) {
  std::string out;
  for (std::size_t i = 0; i < sentences.size(); ++i) {
    // The LF before every cue after the first, added to each cue's own final LF, gives the empty
    // line between cues; e.g. two sentences give "1\n… --> …\nHi\n\n2\n…\n".
    if (i > 0) out.push_back('\n');
    const auto& sentence = sentences[i];
    out += fill_message("{}\n{} --> {}\n{}\n",
                        {std::to_string(i + 1), srt_time(sentence.start_ms), srt_time(sentence.end_ms), sentence.text});
  }
  return out;
}

std::string encode_sentence_text(const std::vector<TranscriptFileSentence>& sentences) {
  std::string out;
  for (std::size_t i = 0; i < sentences.size(); ++i) {
    if (i > 0) out.push_back('\n');
    out += sentences[i].text;
  }
  return out;
}

Status write_working_file(const std::filesystem::path& path, std::string_view bytes) {
  auto written = write_file_bytes(path, bytes);
  // The cause is prefixed with the full path of the file.
  if (!written) return fail(fill_message("Không ghi được {}: {}", {path_text(path), written.error()}));
  return {};
}

Status write_sentence_files(const std::filesystem::path& folder, std::string_view base_name,
                                  const std::vector<TranscriptFileSentence>& sentences) {
  const std::string base(base_name);
  // Each write's failure is returned as it is, so the message names the file that failed.
  if (auto written = write_working_file(folder / (base + ".json"), encode_transcript_file(sentences)); !written) {
    return written;
  }
  if (auto written = write_working_file(folder / (base + ".srt"), encode_sentence_srt(sentences)); !written) {
    return written;
  }
  return write_working_file(folder / (base + ".txt"), encode_sentence_text(sentences));
}

}  // namespace clipmora
