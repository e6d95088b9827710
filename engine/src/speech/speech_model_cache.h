#pragma once

// The speech model kept loaded between recognition runs: one Whisper model at
// a time, loaded without state and shared by every run that uses it (each run
// makes its own recognition state). A run with another model file, or with
// the same file changed on disk since it was loaded (its size, modification
// time or identity: a file written over or moved into its name), or with a
// model id whose alignment heads differ from those it was loaded with (two
// ids may name one folder: "x/tiny" and "x tiny"), loads it anew in place of
// the old one; the old context is freed when the last run
// holding it lets it go. A model that cannot make a recognizer for its id is
// never kept, so a user who puts the right file in its place needs no restart.

#include <whisper.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>

#include "core/result.h"
#include "platform/files.h"

namespace clipmora {

using WhisperModel = std::shared_ptr<whisper_context>;

struct SpeechModel {
  WhisperModel context;
  // Whether the model has the text layers and heads that its DTW alignment
  // heads address. whisper.cpp cannot make a recognition state otherwise, and
  // its whisper_init_state then crashes while cleaning up (it frees pointers
  // it never set), so no state is asked for such a model, and the cache does
  // not keep it.
  bool fits_alignment_heads = false;
};

// The DTW alignment-heads preset for a model id: "large-v3-turbo", "large-v1"
// and "large-v3" (after any leading "vinai/PhoWhisper-"), else the last part
// after "/" or "-" when it is "tiny", "base", "small" or "medium", else the
// large-v2 preset. Exact and case-sensitive.
whisper_alignment_heads_preset dtw_preset_for_model_name(std::string_view model_name);

class SpeechModelCache {
 public:
  // The model context of `model_file`: the cached one when the cache holds
  // that file as it is on disk now, loaded with the alignment heads of
  // `model_name`; otherwise newly loaded (the preset chosen
  // from `model_name`) and cached in place of the previous one when it fits
  // its alignment heads. A failed load leaves the cache empty. Loads happen
  // under the cache's lock, one at a time.
  Result<SpeechModel> acquire(const std::filesystem::path& model_file, std::string_view model_name);

 private:
  Result<SpeechModel> cached_or_loaded(const std::filesystem::path& model_file, std::string_view model_name);

  std::mutex mutex_;
  bool poisoned_ = false;  // a load ended abnormally while holding the lock
  std::optional<std::filesystem::path> model_path_;
  FileMetadata model_file_metadata_;  // of the file at `model_path_`, taken before it was read
  whisper_alignment_heads_preset model_heads_ = WHISPER_AHEADS_NONE;  // what it was loaded with
  SpeechModel model_;
};

// The process-wide cache, made on first use.
SpeechModelCache& speech_model_cache();

}  // namespace clipmora
