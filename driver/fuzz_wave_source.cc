// Feeds arbitrary bytes to the driver's wave opening and decoding path, the
// same calls Start output and the feeder make, through a real descriptor.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "driver/wave_source.h"
#include "platform/write_fully.h"

// libsndfile is not instrumented, so the decoded shape is turned into
// distinct branches here: inputs reaching a new encoding, channel count or
// length class stay in the corpus instead of being merged away.
__attribute__((noinline)) static void noteShape(const SF_INFO& info,
                                                size_t frames) {
  [[maybe_unused]] static volatile int sink;
  switch (info.format & SF_FORMAT_SUBMASK) {
#define OVWDSK_SHAPE(f) \
  case f:               \
    sink = __LINE__;    \
    break;
    OVWDSK_SHAPE(SF_FORMAT_PCM_U8)
    OVWDSK_SHAPE(SF_FORMAT_PCM_S8)
    OVWDSK_SHAPE(SF_FORMAT_PCM_16)
    OVWDSK_SHAPE(SF_FORMAT_PCM_24)
    OVWDSK_SHAPE(SF_FORMAT_PCM_32)
    OVWDSK_SHAPE(SF_FORMAT_FLOAT)
    OVWDSK_SHAPE(SF_FORMAT_DOUBLE)
    OVWDSK_SHAPE(SF_FORMAT_ULAW)
    OVWDSK_SHAPE(SF_FORMAT_ALAW)
    OVWDSK_SHAPE(SF_FORMAT_IMA_ADPCM)
    OVWDSK_SHAPE(SF_FORMAT_MS_ADPCM)
    OVWDSK_SHAPE(SF_FORMAT_GSM610)
    OVWDSK_SHAPE(SF_FORMAT_G721_32)
    OVWDSK_SHAPE(SF_FORMAT_G723_24)
    OVWDSK_SHAPE(SF_FORMAT_G723_40)
    OVWDSK_SHAPE(SF_FORMAT_MPEG_LAYER_III)
#undef OVWDSK_SHAPE
    default:
      sink = 0;
  }
  switch (info.format & SF_FORMAT_TYPEMASK) {
    case SF_FORMAT_WAV:
      sink = 1;
      break;
    case SF_FORMAT_WAVEX:
      sink = 2;
      break;
    case SF_FORMAT_RF64:
      sink = 3;
      break;
    default:
      sink = 4;
  }
  for (int c = 1; c <= info.channels; ++c) sink = c;
  for (size_t f = frames; f != 0; f >>= 1) sink = static_cast<int>(f);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const int fd = memfd_create("wave", MFD_CLOEXEC);
  if (fd < 0) return 0;
  platform::writeEveryByte(fd, reinterpret_cast<const char*>(data), size, true);
  ovwdsk::WaveSource source;
  int err = 0;
  if (ovwdsk::openWaveSource(fd, &source, &err) == 0) {
    std::vector<unsigned char> chunk(4096 * 8);
    const size_t frames = chunk.size() / source.frameBytes;
    bool failed = false;
    size_t total = 0;
    // Decoding is bounded by the input; the cap only keeps runs short.
    for (int i = 0; i < 256; ++i) {
      const size_t got =
          ovwdsk::readWaveFrames(&source, chunk.data(), frames, &failed);
      if (got == 0) break;
      total += got;
    }
    noteShape(source.info, total);
    ovwdsk::closeWaveSource(&source);
  }
  close(fd);
  return 0;
}
