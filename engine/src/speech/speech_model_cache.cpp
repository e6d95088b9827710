/*
 * Keeps one loaded Whisper context behind a mutex and hands out shared references to it. acquire
 * serialises callers and marks the cache poisoned around cached_or_loaded. That function reuses
 * the cached context only when the path, on-disk metadata and DTW preset all match. Otherwise it
 * checks the file, loads it on the CPU with DTW token timestamps, and caches it if its text layers
 * and heads reach the preset.
 */
#include "speech/speech_model_cache.h"

#include <array>
#include <string>
#include <utility>

#include "core/utf8_text.h"
#include "speech/model_file_check.h"
#include "speech/whisper_guard.h"

namespace clipmora {
namespace {

constexpr std::size_t kDtwMemorySize = 134217728;  // 128 MiB

void free_model(whisper_context* context) {
  // As the shared_ptr deleter, this runs when the last holder releases the model, and the free
  // goes through guarded_whisper_call.
  guarded_whisper_call([&] { return (whisper_free(context), 0); }, 0);
}

// The text layers and heads that whisper.cpp 1.9.1's alignment heads of each
// preset address (its highest layer and head, plus one).
struct AlignmentHeadsReach {
  whisper_alignment_heads_preset preset;
  int text_layers;
  int text_heads;
};
constexpr std::array<AlignmentHeadsReach, 8> kAlignmentHeadsReach{{
    {WHISPER_AHEADS_TINY, 4, 6},
    {WHISPER_AHEADS_BASE, 6, 8},
    {WHISPER_AHEADS_SMALL, 11, 10},
    {WHISPER_AHEADS_MEDIUM, 24, 16},
    {WHISPER_AHEADS_LARGE_V1, 24, 20},
    {WHISPER_AHEADS_LARGE_V2, 28, 20},
    {WHISPER_AHEADS_LARGE_V3, 26, 19},
    {WHISPER_AHEADS_LARGE_V3_TURBO, 4, 15},
}};

// A preset absent from the table gives false. Example: a model with 4 text layers and 6 heads
// reaches TINY's 4 and 6 but not BASE's 6 and 8.
bool fits_alignment_heads(whisper_context* context, whisper_alignment_heads_preset preset) {
  return guarded_whisper_call(
      [&] {
        const int layers = whisper_model_n_text_layer(context);
        const int heads = whisper_model_n_text_head(context);
        for (const AlignmentHeadsReach& reach : kAlignmentHeadsReach) {
          if (reach.preset == preset) return layers >= reach.text_layers && heads >= reach.text_heads;
        }
        return false;
      },
      false);
}

}  // namespace

whisper_alignment_heads_preset dtw_preset_for_model_name(std::string_view model_name) {
  constexpr std::string_view kPhoWhisperPrefix = "vinai/PhoWhisper-";
  std::string_view name = model_name;
  while (name.starts_with(kPhoWhisperPrefix)) name.remove_prefix(kPhoWhisperPrefix.size());
  if (name == "large-v3-turbo") return WHISPER_AHEADS_LARGE_V3_TURBO;
  if (name == "large-v1") return WHISPER_AHEADS_LARGE_V1;
  if (name == "large-v3") return WHISPER_AHEADS_LARGE_V3;

  // The size part is taken from the full id, not the stripped one. Examples: "x/tiny" gives TINY
  // and "vinai/PhoWhisper-small" gives SMALL. "x tiny" has no separator and gives LARGE_V2, and so
  // does "large-v2", whose last part is "v2".
  const std::size_t separator = model_name.find_last_of("/-");
  const std::string_view last = separator == std::string_view::npos ? model_name : model_name.substr(separator + 1);
  constexpr std::array<std::pair<std::string_view, whisper_alignment_heads_preset>, 4> kBySize{{
      {"tiny", WHISPER_AHEADS_TINY},
      {"base", WHISPER_AHEADS_BASE},
      {"small", WHISPER_AHEADS_SMALL},
      {"medium", WHISPER_AHEADS_MEDIUM},
  }};
  for (const auto& [size, preset] : kBySize) {
    if (last == size) return preset;
  }
  return WHISPER_AHEADS_LARGE_V2;
}

Result<SpeechModel> SpeechModelCache::acquire(const std::filesystem::path& model_file,
                                                    std::string_view model_name) {
  std::lock_guard lock(mutex_);
  // Once poisoned, every later acquire fails at once without touching the cache.
  if (poisoned_) return fail("Bộ nhận diện lời thoại đang ở trạng thái lỗi.");
  poisoned_ = true;  // stays set when the work below ends abnormally (an exception)
  Result<SpeechModel> model = cached_or_loaded(model_file, model_name);
  poisoned_ = false;
  return model;
}

Result<SpeechModel> SpeechModelCache::cached_or_loaded(const std::filesystem::path& model_file,
                                                             std::string_view model_name) {
  // Taken before the file is read, so that a change made while it loads
  // shows at the next run.
  const Result<FileMetadata> metadata = file_metadata(model_file);
  const whisper_alignment_heads_preset heads = dtw_preset_for_model_name(model_name);
  // A failed metadata read never counts as a hit, so such a file is loaded on every run.
  if (model_path_ && *model_path_ == model_file && metadata && *metadata == model_file_metadata_ &&
      heads == model_heads_) {
    return model_;
  }
  // The cache is cleared before loading, so any failure below leaves it empty; the old context
  // lives on only in runs still holding it.
  model_path_.reset();
  model_ = {};

  const std::string path = model_file.string();
  if (!is_valid_utf8(path)) return fail("Đường dẫn mô hình lời thoại có ký tự không hỗ trợ.");
  constexpr const char* kLoadFailure = "Không nạp được mô hình lời thoại: Failed to create a new whisper context.";
  // The file's structure is checked before whisper.cpp reads it, and a rejected file gives the
  // same message as a failed init.
  if (!is_loadable_whisper_model(model_file)) return fail(kLoadFailure);

  whisper_context_params params = whisper_context_default_params();
  params.use_gpu = false;
  params.flash_attn = false;
  params.gpu_device = 0;
  params.dtw_token_timestamps = true;
  params.dtw_aheads_preset = heads;
  params.dtw_n_top = -1;
  params.dtw_aheads = {0, nullptr};
  params.dtw_mem_size = kDtwMemorySize;
  whisper_context* loaded =
      guarded_whisper_call([&] { return whisper_init_from_file_with_params_no_state(path.c_str(), params); },
                           static_cast<whisper_context*>(nullptr));
  if (loaded == nullptr) return fail(kLoadFailure);

  SpeechModel model{WhisperModel(loaded, free_model), fits_alignment_heads(loaded, params.dtw_aheads_preset)};
  // A model that falls short of its alignment heads, or whose metadata could not be read, is
  // returned but not kept, so the next run loads it again.
  if (model.fits_alignment_heads && metadata) {
    model_ = model;
    model_path_ = model_file;
    model_file_metadata_ = *metadata;
    model_heads_ = heads;
  }
  return model;
}

SpeechModelCache& speech_model_cache() {
  static SpeechModelCache cache;
  return cache;
}

}  // namespace clipmora
