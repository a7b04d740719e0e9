// Hand-made wave files for the driver tests: every byte of the header is
// spelled out so that a test can break exactly one thing.
#ifndef DRIVER_TEST_WAVES_H_
#define DRIVER_TEST_WAVES_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ovwdsk_test {

std::string le16(uint16_t v);
std::string le32(uint32_t v);

struct FmtFields {
  uint16_t tag = 1;  // 1 PCM, 3 float, 0xFFFE extensible
  uint16_t channels = 1;
  uint32_t rate = 22050;
  uint16_t bits = 16;
};

// A chunk: id, size (the payload's, or `declaredSize`), payload, pad byte.
std::string chunk(std::string_view id, std::string_view payload,
                  std::optional<uint32_t> declaredSize = std::nullopt);
// The 16-byte format chunk of a plain wave file.
std::string fmtChunk(const FmtFields& f);
// The 40-byte format chunk of an extensible wave file with PCM samples.
std::string fmtChunkExtensible(const FmtFields& f);
// "RIFF", size, "WAVE", then `body` (chunks).
std::string riffWave(std::string_view body,
                     std::optional<uint32_t> declaredSize = std::nullopt);
// An RF64 file with its ds64 chunk, then fmt and data chunks.
std::string rf64Wave(const FmtFields& f, std::string_view data);

std::string int16Bytes(const std::vector<int16_t>& samples);
// A complete 16-bit PCM wave file of interleaved `samples`.
std::string pcm16Wave(uint32_t rate, uint16_t channels,
                      const std::vector<int16_t>& samples);
// `frames` frames of a nonzero pseudo-random signal, `channels` interleaved.
std::vector<int16_t> testSignal(size_t frames, uint16_t channels);

}  // namespace ovwdsk_test

#endif  // DRIVER_TEST_WAVES_H_
