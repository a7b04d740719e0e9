// The gain of the frames an output hands to the sound device: the player's
// effects volume, times the duck gain while the game's voice speaks, moved
// from one value to the next in a short ramp so that no step clicks.
#ifndef DRIVER_GAIN_STAGE_H_
#define DRIVER_GAIN_STAGE_H_

#include <stddef.h>
#include <stdint.h>

#include "driver/wave_source.h"
#include "platform/voice_activity_record.h"

namespace ovwdsk {

// The effects volume when the settings name none: the samples unchanged.
inline constexpr int kFullEffectsVolume = 100;

// How far a clip goes down under the voice: 20 dB.
inline constexpr float kDuckGain = 0.1f;

// The length of a ramp from full gain to none (a smaller step takes its
// share of it): short enough that a clip ducks within a syllable, long
// enough that the step is no click.
inline constexpr int kGainRampMs = 40;

// The linear gain of an effects volume from 0 to 100 on the cubic scale of
// PulseAudio's mixers (pavucontrol's percent): 50 is an eighth, -18 dB.
float effectsGain(int volume);

struct GainStage {
  float volume = 1.0f;  // effectsGain of the settings
  // The game's voice-activity record, or null: no ducking.
  const platform::VoiceActivityRecord* voice = nullptr;
  // The gain of the last frame handed out; negative before the first, so
  // that an output starts at its target (ducked from its first sample when
  // the voice is speaking).
  float current = -1.0f;
};

// The gain the frames handed out at `nowMs` (CLOCK_MONOTONIC milliseconds)
// should reach.
float gainTarget(const GainStage& stage, int64_t nowMs);

// Scales `frameCount` interleaved frames of `channels` samples of `kind` in
// place, moving the gain from stage.current towards `target` by at most
// one ramp's step per frame at `rate`. At a steady gain of 1 the frames are
// left untouched, bit for bit. 16-bit samples are rounded and kept within
// their range.
void applyGain(GainStage& stage, float target, void* frames, size_t frameCount,
               int channels, SampleKind kind, int rate);

}  // namespace ovwdsk

#endif  // DRIVER_GAIN_STAGE_H_
