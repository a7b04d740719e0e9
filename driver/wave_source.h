// Opening and decoding a wave file from an open descriptor. Kept apart from
// the audio output so that it can be exercised (and fuzzed) on its own.
#ifndef DRIVER_WAVE_SOURCE_H_
#define DRIVER_WAVE_SOURCE_H_

#include <sndfile.h>

#include <cstddef>
#include <cstdint>

namespace ovwdsk {

// Sample format handed to the audio output.
enum class SampleKind { kInt16, kFloat32 };

// Limits of what the driver plays.
inline constexpr int kMaxChannels = 8;
inline constexpr int kMinRate = 1000;
inline constexpr int kMaxRate = 384000;

struct WaveSource {
  SNDFILE* file = nullptr;
  SF_INFO info{};
  SampleKind kind = SampleKind::kInt16;
  int frameBytes = 0;  // bytes of one decoded frame (all channels)
  int fd = -1;         // our duplicate of the caller's descriptor
};

// Opens the wave data readable through `fd` without taking over `fd`: the
// descriptor is duplicated and rewound to offset 0 (a duplicate shares the
// file offset, so the caller's offset moves too). Accepts RIFF/RIFX WAVE,
// WAVEX and RF64 files. Returns 0 and fills `source`, or a driver code:
// kNotWaveFile when the bytes are not wave data, kUnplayableWave when they
// are but cannot be decoded or played (channels, rate, sample format),
// kReadError / kSeekError with `*hostErrno` set when the descriptor fails.
// On failure `source` holds nothing to close. With a positive
// `openDeadlineMs`, a header that keeps the decoder busy longer than that
// many milliseconds is given up as kUnplayableWave (host errno ETIMEDOUT);
// zero waits as long as the decoder takes (the fuzz target wants to see
// such hangs). The plain header (a format chunk, then the data to the end
// of the file), which cannot keep the decoder busy, is read without one.
uint16_t openWaveSource(int fd, WaveSource* source, int* hostErrno,
                        int openDeadlineMs = 0);

// Decodes up to `frames` frames into `out` (frames * frameBytes bytes) in
// the source's SampleKind. Returns the frames decoded; 0 at the end of the
// data, also for a file cut short. Sets `*failed` when the end came from a
// read error rather than the end of the data.
size_t readWaveFrames(WaveSource* source, void* out, size_t frames,
                      bool* failed);

// Releases the decoder and the duplicated descriptor. Safe on a closed source.
void closeWaveSource(WaveSource* source);

}  // namespace ovwdsk

#endif  // DRIVER_WAVE_SOURCE_H_
