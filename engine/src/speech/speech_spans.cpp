/*
 * Turns the detector's per-window speech probabilities into padded stretches of speech in seconds.
 * raw_speech walks the windows once as a state machine. A window at or above the threshold opens a
 * stretch. A window below the lower end threshold starts a tentative end, which closes the stretch
 * once the silence has lasted long enough. An over-long stretch is cut at its last long silence.
 * find_speech_spans then merges stretches that lie close together, drops short ones, pads each
 * with shared or fixed margins, and rounds the ends to centiseconds.
 */
#include "speech/speech_spans.h"

#include <climits>
#include <cstdint>

namespace clipmora {
namespace {

constexpr std::int64_t kSampleRate = 16000;
constexpr float kThreshold = 0.5f;
// Speech ends below the threshold less this margin.
constexpr float kEndMargin = 0.15f;
// At 16000 samples per second this is 16000 * 250 / 1000 = 4000 samples; the lines below give 7200
// samples for 450 ms and 3200 samples for 200 ms in the same way.
constexpr std::int64_t kMinSpeechSamples = kSampleRate * 250 / 1000;
constexpr std::int64_t kMinSilenceSamples = kSampleRate * 450 / 1000;
constexpr std::int64_t kPadSamples = kSampleRate * 200 / 1000;
constexpr std::int64_t kMaxMergeGapSamples = kSampleRate * 200 / 1000;
// No limit on a stretch's length is whisper.cpp's limit of INT_MAX / 2
// samples (some 18 hours), which it cuts at the last silence of 98 ms.
constexpr std::int64_t kMaxSpeechSamples = INT_MAX / 2;
constexpr std::int64_t kSilenceAtMaxSpeechSamples = kSampleRate * 98 / 1000;
// whisper.cpp gives the stretches' ends in centiseconds.
constexpr float kSpanUnitsPerSecond = 100.0f;

struct SampleSpan {
  std::int64_t start;
  std::int64_t end;
};

// The stretches in samples, before merging and padding.
std::vector<SampleSpan> raw_speech(const std::vector<float>& probabilities, std::int64_t window,
                                   std::int64_t audio_length) {
  // This is 0.5 - 0.15 = 0.35. A probability between 0.35 and 0.5 neither opens a stretch nor
  // counts as silence, so a value hovering near 0.5 does not flicker speech on and off.
  const float end_threshold = kThreshold - kEndMargin;
  std::vector<SampleSpan> speeches;
  bool in_speech = false;
  // temp_end is the first sample of the current silence, prev_end is the last silence long enough
  // to cut at, and next_start is where speech resumed after it; 0 means unset for all three.
  std::int64_t temp_end = 0;
  std::int64_t prev_end = 0;
  std::int64_t next_start = 0;
  std::int64_t speech_start = 0;
  // True while a stretch is open, so the step after the loop knows whether to close one at the end
  // of the audio.
  bool has_speech = false;
  for (std::size_t i = 0; i < probabilities.size(); ++i) {
    const float probability = probabilities[i];
    // Each window's position is its index times the window size: with 512-sample windows, window 3
    // starts at sample 1536.
    const std::int64_t sample = window * static_cast<std::int64_t>(i);
    // Speech returning during a tentative silence cancels the pending end. If a cut point exists
    // and speech has not resumed since it, speech resumes here.
    if (probability >= kThreshold && temp_end != 0) {
      temp_end = 0;
      if (next_start < prev_end) next_start = sample;
    }
    // The window that opens a stretch skips the length and silence checks below.
    if (probability >= kThreshold && !in_speech) {
      in_speech = true;
      speech_start = sample;
      has_speech = true;
      continue;
    }
    if (in_speech && sample - speech_start > kMaxSpeechSamples) {
      // The stretch is cut at the last long silence. If speech resumed after it, a new stretch
      // continues from next_start; otherwise the stretch closes.
      if (prev_end != 0) {
        speeches.push_back({speech_start, prev_end});
        has_speech = true;
        if (next_start < prev_end) {
          in_speech = false;
          has_speech = false;
        } else {
          speech_start = next_start;
        }
        prev_end = next_start = temp_end = 0;
      } else {
        // With no long silence to cut at, the stretch is cut at the current window.
        speeches.push_back({speech_start, sample});
        prev_end = next_start = temp_end = 0;
        in_speech = false;
        has_speech = false;
        continue;
      }
    }
    if (probability < end_threshold && in_speech) {
      if (temp_end == 0) temp_end = sample;
      // A silence longer than 98 ms (1568 samples) becomes the cut point used if the stretch grows
      // too long.
      if (sample - temp_end > kSilenceAtMaxSpeechSamples) prev_end = temp_end;
      // A silence shorter than 450 ms keeps the stretch open.
      if (sample - temp_end < kMinSilenceSamples) continue;
      // A stretch of 4000 samples (250 ms) or less is dropped.
      if (temp_end - speech_start > kMinSpeechSamples) speeches.push_back({speech_start, temp_end});
      prev_end = next_start = temp_end = 0;
      in_speech = false;
      has_speech = false;
    }
  }
  // A stretch still open at the end closes at the audio's length, if it is longer than 250 ms.
  if (has_speech && audio_length - speech_start > kMinSpeechSamples) speeches.push_back({speech_start, audio_length});
  return speeches;
}

// whisper.cpp's conversion of a sample position to centiseconds.
std::int64_t centiseconds(std::int64_t samples) {
  // Adding 0.5 before truncation rounds to the nearest centisecond: 3200 samples is 0.2 s, 20.5,
  // and so 20.
  return static_cast<std::int64_t>(static_cast<double>(samples) / static_cast<double>(kSampleRate) * 100.0 + 0.5);
}

}  // namespace

std::vector<SpeechSpan> find_speech_spans(const std::vector<float>& probabilities, int window_samples) {
  const std::int64_t window = window_samples;
  // The audio length is taken as the number of windows times the window size.
  const std::int64_t audio_length = static_cast<std::int64_t>(probabilities.size()) * window;
  std::vector<SampleSpan> speeches = raw_speech(probabilities, window, audio_length);

  // Stretches closer than the merge gap become one.
  for (std::size_t i = 0; i + 1 < speeches.size();) {
    // For example, an end at 10000 and a next start at 12000 leave a gap of 2000 < 3200, so they
    // merge. i does not advance after a merge, so a whole chain of close stretches collapses into
    // one.
    if (speeches[i + 1].start - speeches[i].end < kMaxMergeGapSamples) {
      speeches[i].end = speeches[i + 1].end;
      speeches.erase(speeches.begin() + static_cast<std::ptrdiff_t>(i) + 1);
    } else {
      ++i;
    }
  }
  std::erase_if(speeches, [](const SampleSpan& span) { return span.end - span.start < kMinSpeechSamples; });

  std::vector<SpeechSpan> spans;
  spans.reserve(speeches.size());
  for (std::size_t i = 0; i < speeches.size(); ++i) {
    SampleSpan& span = speeches[i];
    // Only the first stretch is padded at its start here; each later start is moved when its
    // predecessor is handled.
    if (i == 0) span.start = span.start > kPadSamples ? span.start - kPadSamples : 0;
    if (i + 1 < speeches.size()) {
      SampleSpan& next = speeches[i + 1];
      const std::int64_t silence = next.start - span.end;
      // A silence under 6400 samples is split between the two neighbours: a 5000-sample silence
      // moves each side by 2500, so they meet.
      if (silence < 2 * kPadSamples) {
        span.end += silence / 2;
        next.start = next.start > silence / 2 ? next.start - silence / 2 : 0;
      } else {
        // Otherwise each side gets the full 3200 samples, the end clamped to the audio length and
        // the start to 0.
        span.end = span.end + kPadSamples < audio_length ? span.end + kPadSamples : audio_length;
        next.start = next.start > kPadSamples ? next.start - kPadSamples : 0;
      }
    } else {
      span.end = span.end + kPadSamples < audio_length ? span.end + kPadSamples : audio_length;
    }
    // Centiseconds over 100 give seconds: 3200 samples become 20 cs and then 0.2 s.
    spans.push_back({static_cast<float>(centiseconds(span.start)) / kSpanUnitsPerSecond,
                     static_cast<float>(centiseconds(span.end)) / kSpanUnitsPerSecond});
  }
  return spans;
}

}  // namespace clipmora
