/*
 * Turns the settings' effects volume into a linear gain, picks the gain the frames should reach
 * (cut to kDuckGain while the voice record says the voice speaks), and scales interleaved frames
 * in place. applyGain ramps from the last frame's gain towards that target and keeps its progress
 * in stage.current, so each call continues where the previous one stopped.
 */
#include "driver/gain_stage.h"

namespace ovwdsk {

float effectsGain(int volume) {
  if (volume <= 0) return 0.0f;
  if (volume >= kFullEffectsVolume) return 1.0f;
  const float share = static_cast<float>(volume) / kFullEffectsVolume;
  // Cubic share: volume 50 gives 0.5 × 0.5 × 0.5 = 0.125.
  return share * share * share;
}

float gainTarget(const GainStage& stage, int64_t nowMs) {
  const bool ducked =
      stage.voice != nullptr && platform::voiceSpeaks(stage.voice, nowMs);
  return ducked ? stage.volume * kDuckGain : stage.volume;
}

namespace {

// Rounded half away from zero; the fraction of a product this small is
// exact in a float, so a half is never missed.
int16_t scaled(int16_t sample, float gain) {
  const float v = static_cast<float>(sample) * gain;
  // The cast truncates towards zero and the fraction then rounds halves outwards: 5 × 0.5 = 2.5
  // becomes 3, and −2.5 becomes −3.
  int whole = static_cast<int>(v);
  const float fraction = v - static_cast<float>(whole);
  if (fraction >= 0.5f) ++whole;
  if (fraction <= -0.5f) --whole;
  if (whole > 32767) return 32767;
  if (whole < -32768) return -32768;
  return static_cast<int16_t>(whole);
}

}  // namespace

void applyGain(GainStage& stage, float target, void* frames, size_t frameCount,
               int channels, SampleKind kind, int rate) {
  // On the first call there is no ramp: the output starts at its target.
  if (stage.current < 0) stage.current = target;
  // A steady full gain returns before any sample is touched, so NaNs and denormals keep their
  // bits.
  if (stage.current == 1.0f && target == 1.0f) return;
  // Integer division comes first: 22050 Hz gives 22 × 40 = 880 frames for a full ramp, and a rate
  // below 1000 gives 0, hence the floor of 1.
  int rampFrames = rate / 1000 * kGainRampMs;
  if (rampFrames < 1) rampFrames = 1;
  const float step = 1.0f / static_cast<float>(rampFrames);
  float gain = stage.current;
  auto* ints = static_cast<int16_t*>(frames);
  auto* floats = static_cast<float*>(frames);
  for (size_t f = 0; f < frameCount; ++f) {
    if (gain < target) {
      // Clamped so that the gain never steps past the target.
      gain = gain + step < target ? gain + step : target;
    } else if (gain > target) {
      gain = gain - step > target ? gain - step : target;
    }
    const size_t first = f * static_cast<size_t>(channels);
    for (int c = 0; c < channels; ++c) {
      if (kind == SampleKind::kInt16) {
        ints[first + c] = scaled(ints[first + c], gain);
      } else {
        floats[first + c] *= gain;
      }
    }
  }
  stage.current = gain;
}

}  // namespace ovwdsk
