/*
 * Builds WAVE file images in memory for tests: the little-endian writers feed chunk, and the fmt,
 * RIFF and RF64 builders nest chunks into whole files. Optional declared sizes let a test write a
 * size that disagrees with the bytes.
 */
#include "driver/test_waves.h"

namespace ovwdsk_test {

std::string le16(uint16_t v) {
  // Low byte first: le16(0x1234) gives "\x34\x12".
  return {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)};
}

std::string le32(uint32_t v) {
  return le16(static_cast<uint16_t>(v & 0xFFFF)) +
         le16(static_cast<uint16_t>(v >> 16));
}

std::string chunk(std::string_view id, std::string_view payload,
                  std::optional<uint32_t> declaredSize) {
  std::string out(id);
  out += le32(declaredSize.value_or(static_cast<uint32_t>(payload.size())));
  out += payload;
  // The pad byte is not counted in the size: a 3-byte payload gives size 3 and 12 bytes in all.
  if (payload.size() % 2 != 0) out += '\0';
  return out;
}

namespace {
std::string fmtFields(const FmtFields& f) {
  // Two 16-bit channels at 44100 Hz give blockAlign 4 and byte rate 176400.
  const uint16_t blockAlign = static_cast<uint16_t>(f.channels * f.bits / 8);
  return le16(f.tag) + le16(f.channels) + le32(f.rate) +
         le32(f.rate * blockAlign) + le16(blockAlign) + le16(f.bits);
}
}  // namespace

std::string fmtChunk(const FmtFields& f) { return chunk("fmt ", fmtFields(f)); }

std::string fmtChunkExtensible(const FmtFields& f) {
  FmtFields ext = f;
  ext.tag = 0xFFFE;
  // cbSize 22, valid bits, channel mask, then the PCM subformat GUID.
  static const char kPcmGuid[] =
      "\x01\x00\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71";
  // Mono gets 0x4; n channels get the low n bits, so 2 gives 0x3.
  const uint32_t mask = f.channels == 1 ? 0x4 : (1u << f.channels) - 1;
  // cbSize 22 counts the 2+4+16 bytes after it.
  return chunk("fmt ", fmtFields(ext) + le16(22) + le16(f.bits) + le32(mask) +
                           std::string(kPcmGuid, 16));
}

std::string riffWave(std::string_view body,
                     std::optional<uint32_t> declaredSize) {
  return "RIFF" +
         le32(declaredSize.value_or(static_cast<uint32_t>(body.size() + 4))) +
         "WAVE" + std::string(body);
}

std::string rf64Wave(const FmtFields& f, std::string_view data) {
  const std::string fmt = fmtChunk(f);
  const uint64_t dataSize = data.size();
  // 4 for "WAVE", 8 + 28 for ds64 (three 64-bit sizes and a 32-bit count), then fmt and the data
  // chunk.
  const uint64_t riffSize = 4 + (8 + 28) + fmt.size() + 8 + dataSize;
  const uint64_t frames = dataSize / (f.channels * f.bits / 8);
  auto le64 = [](uint64_t v) {
    return le32(static_cast<uint32_t>(v)) +
           le32(static_cast<uint32_t>(v >> 32));
  };
  const std::string ds64 =
      chunk("ds64", le64(riffSize) + le64(dataSize) + le64(frames) + le32(0));
  // Both 32-bit sizes read 0xFFFFFFFF; the real ones are in ds64.
  return "RF64" + le32(0xFFFFFFFF) + "WAVE" + ds64 + fmt +
         chunk("data", data, 0xFFFFFFFF);
}

std::string int16Bytes(const std::vector<int16_t>& samples) {
  std::string out;
  for (int16_t s : samples) out += le16(static_cast<uint16_t>(s));
  return out;
}

std::string pcm16Wave(uint32_t rate, uint16_t channels,
                      const std::vector<int16_t>& samples) {
  FmtFields f;
  f.rate = rate;
  f.channels = channels;
  return riffWave(fmtChunk(f) + chunk("data", int16Bytes(samples)));
}

std::vector<int16_t> testSignal(size_t frames, uint16_t channels) {
  std::vector<int16_t> out;
  uint32_t x = 12345;
  for (size_t i = 0; i < frames * channels; ++i) {
    x = x * 1103515245u + 12345u;
    // A fixed seed repeats the same samples each run, each from -0x4000 to 0x3FFF, with 0 turned
    // into 1.
    int16_t v = static_cast<int16_t>((x >> 16) & 0x7FFF) - 0x4000;
    out.push_back(v == 0 ? 1 : v);
  }
  return out;
}

}  // namespace ovwdsk_test
