// The gain stage on frames in memory: volume and duck scaling, the ramp
// between gains, rounding and range of 16-bit samples, and frames left
// untouched at full gain.
#include "driver/gain_stage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace ovwdsk {
namespace {

TEST(GainStageTest, EffectsVolumeFollowsTheMixersCubicScale) {
  const struct {
    int volume;
    float gain;
  } cases[] = {{100, 1.0f}, {50, 0.125f}, {0, 0.0f}, {10, 0.001f}};
  for (const auto& c : cases) {
    EXPECT_FLOAT_EQ(effectsGain(c.volume), c.gain) << c.volume;
  }
  // 48, the game's default, is about 19 dB down.
  EXPECT_NEAR(20 * std::log10(effectsGain(48)), -19.1, 0.05);
}

TEST(GainStageTest, TheTargetIsDuckedWhileTheVoiceSpeaks) {
  platform::VoiceActivityRecord record{platform::kVoiceActivityMagic, 0, 0};
  GainStage stage;
  stage.volume = 0.5f;
  EXPECT_FLOAT_EQ(gainTarget(stage, 1000), 0.5f) << "no record";
  stage.voice = &record;
  const struct {
    const char* name;
    uint32_t busyNow;
    int64_t busyUntilMs;
    float target;
  } cases[] = {
      {"idle", 0, 0, 0.5f},
      {"busy now", 1, 0, 0.05f},
      {"busy until later", 0, 1001, 0.05f},
      {"busy until now", 0, 1000, 0.5f},
  };
  for (const auto& c : cases) {
    record.busyNow = c.busyNow;
    record.busyUntilMs = c.busyUntilMs;
    EXPECT_FLOAT_EQ(gainTarget(stage, 1000), c.target) << c.name;
  }
}

TEST(GainStageTest, FullGainLeavesEveryBitAsItWas) {
  // Values a multiply by 1.0f and back would keep anyway, and float
  // samples a scaling could flush or change (a NaN, a denormal).
  std::vector<int16_t> ints = {-32768, -1, 0, 1, 32767};
  const std::vector<int16_t> intsBefore = ints;
  std::vector<float> floats = {NAN, 1e-40f, -2.5f};
  const std::vector<uint32_t> floatBits = {0x7FC00000u, 0x000116C2u,
                                           0xC0200000u};
  std::memcpy(floats.data(), floatBits.data(), 12);
  GainStage stage;
  applyGain(stage, 1.0f, ints.data(), ints.size(), 1, SampleKind::kInt16,
            22050);
  applyGain(stage, 1.0f, floats.data(), 3, 1, SampleKind::kFloat32, 22050);
  EXPECT_EQ(ints, intsBefore);
  std::vector<uint32_t> after(3);
  std::memcpy(after.data(), floats.data(), 12);
  EXPECT_EQ(after, floatBits);
}

TEST(GainStageTest, AnOutputStartsAtItsTargetAndRampsToTheNext) {
  constexpr int kRate = 1000;  // one frame a millisecond
  GainStage stage;
  std::vector<int16_t> frames(10, 10000);
  applyGain(stage, 0.1f, frames.data(), frames.size(), 1, SampleKind::kInt16,
            kRate);
  // Ducked from the first frame: no ramp down from full gain.
  EXPECT_EQ(frames, std::vector<int16_t>(10, 1000));

  // Back to full gain: 1/kGainRampMs more each frame, then steady.
  std::vector<int16_t> up(kGainRampMs + 10, 10000);
  applyGain(stage, 1.0f, up.data(), up.size(), 1, SampleKind::kInt16, kRate);
  const float step = 1.0f / kGainRampMs;
  for (size_t i = 0; i < up.size(); ++i) {
    const float gain = std::min(1.0f, 0.1f + step * static_cast<float>(i + 1));
    EXPECT_NEAR(up[i], 10000 * gain, 1.0) << i;
  }
  EXPECT_EQ(up.back(), 10000);
  EXPECT_FLOAT_EQ(stage.current, 1.0f);
}

TEST(GainStageTest, EveryChannelOfAFrameGetsTheSameGain) {
  GainStage stage;
  stage.current = 1.0f;
  std::vector<float> frames = {1.0f, -1.0f, 0.5f, -0.5f};  // 2 stereo frames
  applyGain(stage, 0.0f, frames.data(), 2, 2, SampleKind::kFloat32, 1000);
  const float first = 1.0f - 1.0f / kGainRampMs;
  const float second = first - 1.0f / kGainRampMs;
  EXPECT_FLOAT_EQ(frames[0], first);
  EXPECT_FLOAT_EQ(frames[1], -first);
  EXPECT_FLOAT_EQ(frames[2], 0.5f * second);
  EXPECT_FLOAT_EQ(frames[3], -0.5f * second);
}

TEST(GainStageTest, SixteenBitSamplesAreRoundedWithinTheirRange) {
  GainStage stage;
  std::vector<int16_t> frames = {32767, -32768, 3, -3, 5, -5};
  applyGain(stage, 0.5f, frames.data(), frames.size(), 1, SampleKind::kInt16,
            22050);
  // Halves round away from zero, and no sample wraps round.
  EXPECT_EQ(frames, (std::vector<int16_t>{16384, -16384, 2, -2, 3, -3}));
  GainStage almostFull;
  std::vector<int16_t> ends = {32767, -32768};
  applyGain(almostFull, 0.99999f, ends.data(), 2, 1, SampleKind::kInt16, 22050);
  EXPECT_EQ(ends, (std::vector<int16_t>{32767, -32768}));
}

}  // namespace
}  // namespace ovwdsk
