#include "driver/wave_source.h"

#include <errno.h>
#include <unistd.h>

#include <cstring>

#include "driver/driver_codes.h"

namespace ovwdsk {
namespace {

// The first 12 bytes of every wave file: a container tag, its size, "WAVE".
bool hasWaveMagic(const unsigned char* head) {
  static const char* const kTags[] = {"RIFF", "RIFX", "RF64", "BW64"};
  if (std::memcmp(head + 8, "WAVE", 4) != 0) return false;
  for (const char* tag : kTags) {
    if (std::memcmp(head, tag, 4) == 0) return true;
  }
  return false;
}

bool isWaveContainer(int format) {
  const int major = format & SF_FORMAT_TYPEMASK;
  return major == SF_FORMAT_WAV || major == SF_FORMAT_WAVEX ||
         major == SF_FORMAT_RF64;
}

// Wide formats keep their resolution as float; the rest decode to 16 bits.
SampleKind kindFor(int format) {
  switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_24:
    case SF_FORMAT_PCM_32:
    case SF_FORMAT_FLOAT:
    case SF_FORMAT_DOUBLE:
      return SampleKind::kFloat32;
    default:
      return SampleKind::kInt16;
  }
}

// Reads exactly 12 bytes from the current offset, retrying short reads.
// Returns the number of bytes read, or -1 with errno set.
ssize_t readHead(int fd, unsigned char* head) {
  size_t got = 0;
  while (got < 12) {
    const ssize_t n = read(fd, head + got, 12 - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  return static_cast<ssize_t>(got);
}

}  // namespace

uint16_t openWaveSource(int fd, WaveSource* source, int* hostErrno) {
  *source = WaveSource{};
  *hostErrno = 0;
  // Our own descriptor: the caller may close theirs while we still play, and
  // libsndfile never closes it (we do, in closeWaveSource).
  const int own = dup(fd);
  if (own < 0) {
    *hostErrno = errno;
    return kReadError;
  }
  auto fail = [&](uint16_t code, int err) {
    close(own);
    *hostErrno = err;
    return code;
  };
  if (lseek(own, 0, SEEK_SET) != 0) return fail(kSeekError, errno);
  unsigned char head[12];
  const ssize_t got = readHead(own, head);
  if (got < 0) return fail(kReadError, errno);
  if (got < 12 || !hasWaveMagic(head)) return fail(kNotWaveFile, 0);
  // libsndfile takes the descriptor's current offset as the start of the
  // file, so rewind again before handing it over.
  if (lseek(own, 0, SEEK_SET) != 0) return fail(kSeekError, errno);

  SF_INFO info{};
  SNDFILE* file = sf_open_fd(own, SFM_READ, &info, SF_FALSE);
  if (file == nullptr) return fail(kUnplayableWave, 0);
  if (!isWaveContainer(info.format)) {
    sf_close(file);
    return fail(kNotWaveFile, 0);
  }
  if (info.channels < 1 || info.channels > kMaxChannels ||
      info.samplerate < kMinRate || info.samplerate > kMaxRate) {
    sf_close(file);
    return fail(kUnplayableWave, 0);
  }
  source->file = file;
  source->info = info;
  source->kind = kindFor(info.format);
  source->frameBytes =
      info.channels * (source->kind == SampleKind::kInt16 ? int{sizeof(int16_t)}
                                                          : int{sizeof(float)});
  // Keep the descriptor number where closeWaveSource finds it.
  source->fd = own;
  return kNoError;
}

size_t readWaveFrames(WaveSource* source, void* out, size_t frames,
                      bool* failed) {
  *failed = false;
  if (source->file == nullptr || frames == 0) return 0;
  const sf_count_t n =
      source->kind == SampleKind::kInt16
          ? sf_readf_short(source->file, static_cast<short*>(out),
                           static_cast<sf_count_t>(frames))
          : sf_readf_float(source->file, static_cast<float*>(out),
                           static_cast<sf_count_t>(frames));
  if (n <= 0) {
    *failed = sf_error(source->file) != SF_ERR_NO_ERROR;
    return 0;
  }
  return static_cast<size_t>(n);
}

void closeWaveSource(WaveSource* source) {
  if (source->file != nullptr) sf_close(source->file);
  if (source->fd >= 0) close(source->fd);
  *source = WaveSource{};
}

}  // namespace ovwdsk
