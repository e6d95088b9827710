#pragma once

// Speech recognition of one recording: Silero voice-activity detection and
// whisper.cpp decoding into a transcript of timed sentences and words.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "core/result.h"
#include "formats/transcript_records.h"

namespace clipmora {

// Progress of one speech recognition run: a percent (0 to 100) and a message,
// sent to the hook that the caller gives. The hook is called on the
// recognition thread, also from inside whisper.cpp's progress callback.
using SpeechProgressHook = std::function<void(std::uint8_t percent, const std::string& message)>;

// Seconds with one decimal place ("12.3"), from the exact binary value.
std::string seconds_text(double seconds);

// The two files of a speech model folder.
inline constexpr std::string_view kWhisperModelFileName = "ggml-model.bin";
inline constexpr std::string_view kVoiceDetectorFileName = "ggml-silero-v5.1.2.bin";

// True when the folder's model and detector files are both regular files
// (links followed; anything missing or unreadable counts as absent).
bool speech_model_files_present(const std::filesystem::path& model_folder);

// The most threads a run decodes with: the logical processors this process may
// run on (its affinity mask, which `taskset` and a cgroup's cpuset narrow), at
// most 8; 4 when the system reports none.
int speech_thread_count();

// Recognises 16 kHz mono samples with the model of `model_folder`. Blocks
// until the transcript is built or the run fails. `model_name` is the speech
// model id (shown in the loading message, and it chooses the DTW preset);
// an empty `language` means "vi". Samples that are not finite numbers (NaN,
// infinities) are taken as silence. The run stops with "Đã hủy tách lời." once
// `cancel_flag` is set while it detects speech or decodes. Progress goes to
// `progress`.
Result<Transcript> recognize_speech(std::span<const float> samples, const std::filesystem::path& model_folder,
                                          std::string_view model_name, std::string_view language,
                                          const std::atomic<bool>& cancel_flag, const SpeechProgressHook& progress);

// The same run with at most a given number of decoding threads, fewer for a
// chunk while other work keeps the processors busy (the detector runs on one
// thread).
Result<Transcript> recognize_speech_on_threads(std::span<const float> samples,
                                                     const std::filesystem::path& model_folder,
                                                     std::string_view model_name, std::string_view language,
                                                     const std::atomic<bool>& cancel_flag,
                                                     const SpeechProgressHook& progress, int thread_count);

}  // namespace clipmora
