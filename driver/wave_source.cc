#include "driver/wave_source.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "driver/deadline_call.h"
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

uint32_t word32(const unsigned char* p, bool bigEndian) {
  return bigEndian ? (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) |
                         (uint32_t{p[2]} << 8) | p[3]
                   : (uint32_t{p[3]} << 24) | (uint32_t{p[2]} << 16) |
                         (uint32_t{p[1]} << 8) | p[0];
}

// What libsndfile's metadata reader makes of the body of a LIST or INFO
// chunk.
struct ListReading {
  // Entry sizes that send the reader round in circles for ever: it adds
  // sizes in 32 bits, so a size of 2 GB or more that wraps the count of
  // bytes read round to within the list is taken as a step backwards, which
  // may bring it back to where it has been.
  bool wraps = false;
  // The reader leaves the list at a "data" marker inside it, `dataAt`
  // (an offset into the body, or into the file), and reads the samples
  // from there whatever the list's own size said.
  bool meetsData = false;
  uint64_t dataAt = 0;
  // Where the reader stops, as an offset into the body: past the list's
  // own size when an entry runs over it (it never steps back to the end).
  uint64_t stopsAt = 0;
};

bool isMarker(const unsigned char* at, const char* marker) {
  return std::memcmp(at, marker, 4) == 0;
}

// Entries of text the reader copies into a buffer of its own of 2 KB; a
// longer one ends the list.
bool isTextEntry(const unsigned char* marker) {
  static const char* const kTextEntries[] = {
      "ISFT", "ICOP", "IARL", "IART", "ICMT", "ICRD", "IENG",
      "IGNR", "INAM", "IPRD", "ISBJ", "ISRC", "IAUT", "ITRK"};
  for (const char* entry : kTextEntries) {
    if (isMarker(marker, entry)) return true;
  }
  return false;
}

// Walks the `length` bytes of the body of a LIST or INFO chunk word by word
// the way libsndfile's metadata reader does: a marker, then for most markers
// a size and that many bytes, for as long as it has read less than the
// list's size. A marker or size that begins inside the body is read whole,
// as the reader does, from the `readable` bytes at `body` (at least
// `length`).
ListReading readListBody(const unsigned char* body, size_t length,
                         size_t readable, bool bigEndian) {
  constexpr uint32_t kTextLimit = 2048;
  ListReading reading;
  reading.stopsAt = length;
  // A list of up to 8 bytes is passed over whole.
  if (length <= 8) return reading;
  size_t at = 0;
  auto stop = [&] {
    reading.stopsAt = std::max<uint64_t>(at, length);
    return reading;
  };
  // The reader's next step depends on its position alone: a walk longer
  // than there are positions has been somewhere before, and goes round in
  // circles from there for ever.
  for (size_t steps = 0; at < length; ++steps) {
    if (steps > length) {
      reading.wraps = true;
      return reading;
    }
    if (at + 4 > readable) return stop();
    const unsigned char* marker = body + at;
    at += 4;
    if (isMarker(marker, "INFO") || isMarker(marker, "adtl")) {
      continue;  // list types carry no size
    }
    if (isMarker(marker, "data")) {
      reading.meetsData = true;
      reading.dataAt = at - 4;
      return reading;
    }
    if (word32(marker, false) == 0) return stop();
    if (at + 4 > readable) return stop();
    const uint32_t size = word32(body + at, bigEndian);
    at += 4;
    const uint32_t padded = size + (size & 1);  // in 32 bits, as the reader
    if (isTextEntry(marker)) {
      if (padded >= kTextLimit || at + padded > length) return stop();
    } else if (isMarker(marker, "labl")) {
      at += 4;  // the label's number
      const uint32_t text = (size - 4) + ((size - 4) & 1);
      if (text < 1 || text >= kTextLimit || at + text > length) return stop();
      at += text;
      continue;
    } else if (isMarker(marker, "DISP") || isMarker(marker, "ltxt") ||
               isMarker(marker, "note")) {
      return stop();  // the reader ends the list after one of these
    } else if (static_cast<uint32_t>(at + padded) > length) {
      return stop();  // "too big"
    }
    // In 32 bits: a size of 2 GB or more steps back.
    at = static_cast<uint32_t>(at + padded);
  }
  return stop();
}

// Reads the body of the LIST or INFO chunk between `begin` and `end` and
// walks it (readListBody).
ListReading readList(int fd, uint64_t begin, uint64_t end, bool bigEndian) {
  // Real lists are a few kilobytes; the rest of a longer one is left to the
  // deadline on the header read.
  constexpr uint64_t kMaxListBytes = 1 << 20;
  ListReading reading;
  const size_t bodyBytes = static_cast<size_t>(
      std::min(end > begin ? end - begin : 0, kMaxListBytes));
  if (bodyBytes == 0) return reading;
  // Eight bytes more: the last marker and size may run past the body's end.
  auto* body = static_cast<unsigned char*>(std::malloc(bodyBytes + 8));
  if (body == nullptr) return reading;  // left to the deadline, as above
  const ssize_t got = pread(fd, body, bodyBytes + 8, static_cast<off_t>(begin));
  if (got > 0) {
    const size_t readable = static_cast<size_t>(got);
    reading =
        readListBody(body, std::min(readable, bodyBytes), readable, bigEndian);
    reading.dataAt += begin;
  }
  std::free(body);
  return reading;
}

// What a walk over the top-level chunks finds.
struct ChunkLayout {
  // A metadata list whose size words send libsndfile's reader round in
  // circles.
  bool wrappingMetadata = false;
  // A chunk ahead of the samples that claims to run past the end of the
  // file. Such a file has no samples libsndfile could find, and a chunk of
  // that kind at an odd place can send its header reader round in circles
  // (it steps back to look for the next chunk and meets the same sizes
  // again).
  bool chunkPastTheEnd = false;
  // The plain header of most wave files, the game's clips among them: a
  // RIFF or RIFX container whose first chunk is a format chunk of 16, 18 or
  // 40 bytes and whose second is the data, running to the end of the file
  // (or past it, for a file cut short). libsndfile reads such a header in a
  // few steps of fixed size and has nothing after the data to walk, so it
  // cannot keep the reader busy.
  bool plain = false;
};

// Walks the top-level chunks of a file of `fileSize` bytes that begins with
// `head`, checking the metadata lists among them.
ChunkLayout walkChunks(int fd, uint64_t fileSize, const unsigned char* head,
                       bool bigEndian) {
  ChunkLayout found;
  bool plainSoFar =
      std::memcmp(head, "RIFF", 4) == 0 || std::memcmp(head, "RIFX", 4) == 0;
  bool pastTheSamples = false;
  uint64_t at = 12;
  for (int chunks = 0; chunks < 100000 && at + 8 <= fileSize; ++chunks) {
    unsigned char header[8];
    if (pread(fd, header, 8, static_cast<off_t>(at)) != 8) return found;
    const uint32_t size = word32(header + 4, bigEndian);
    const uint64_t body = at + 8;
    const uint64_t end = body + size + (size & 1);
    const bool data = std::memcmp(header, "data", 4) == 0;
    if (chunks == 0) {
      plainSoFar = plainSoFar && std::memcmp(header, "fmt ", 4) == 0 &&
                   (size == 16 || size == 18 || size == 40);
    } else {
      found.plain = plainSoFar && chunks == 1 && data && end >= fileSize;
      plainSoFar = false;
    }
    // The pad byte of a last chunk of odd size is often left out.
    if (!data && !pastTheSamples && body + size > fileSize) {
      found.chunkPastTheEnd = true;
      return found;
    }
    if (std::memcmp(header, "LIST", 4) == 0 ||
        std::memcmp(header, "INFO", 4) == 0) {
      const ListReading list =
          readList(fd, body, std::min(body + size, fileSize), bigEndian);
      if (list.wraps) {
        found.wrappingMetadata = true;
        return found;
      }
      if (list.meetsData) {
        at = list.dataAt;  // on to the samples, as libsndfile goes
        continue;
      }
      if (body + list.stopsAt > end) {
        at = body + list.stopsAt;  // it read past the list's end
        continue;
      }
    }
    if (data) {
      if (body + size > fileSize) return found;  // samples to the end
      pastTheSamples = true;
    }
    at = end;
  }
  return found;
}

// libsndfile reads the file through these calls on our descriptor, never
// through a descriptor of its own: sf_open_fd closes the descriptor it was
// given when it refuses the header, even when told not to, and a close of
// ours after it could end a descriptor that another thread (the sound
// server's) had been given the same number in between. A virtual file is
// never closed by libsndfile; the descriptor stays ours to close.
int descriptorOf(void* user) {
  return static_cast<int>(reinterpret_cast<intptr_t>(user));
}

sf_count_t virtualLength(void* user) {
  struct stat st;
  return fstat(descriptorOf(user), &st) == 0 ? st.st_size : -1;
}

sf_count_t virtualSeek(sf_count_t offset, int whence, void* user) {
  return lseek(descriptorOf(user), static_cast<off_t>(offset), whence);
}

sf_count_t virtualRead(void* out, sf_count_t bytes, void* user) {
  auto* at = static_cast<char*>(out);
  sf_count_t done = 0;
  while (done < bytes) {
    const ssize_t n =
        read(descriptorOf(user), at + done, static_cast<size_t>(bytes - done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += n;
  }
  return done;
}

sf_count_t virtualWrite(const void*, sf_count_t, void*) { return 0; }

sf_count_t virtualTell(void* user) {
  return lseek(descriptorOf(user), 0, SEEK_CUR);
}

// The file through `fd`, whose offsets are the file's own.
SNDFILE* openOnDescriptor(int fd, SF_INFO* info) {
  static SF_VIRTUAL_IO calls = {virtualLength, virtualSeek, virtualRead,
                                virtualWrite, virtualTell};
  return sf_open_virtual(&calls, SFM_READ, info,
                         reinterpret_cast<void*>(static_cast<intptr_t>(fd)));
}

// One header read, on a thread of its own (openWithDeadline).
struct HeaderRead {
  int fd = -1;
  SNDFILE* file = nullptr;
  SF_INFO info{};
};

void readHeader(void* arg) {
  auto* header = static_cast<HeaderRead*>(arg);
  header->file = openOnDescriptor(header->fd, &header->info);
}

// A read given up on closes what it opened, should it ever return.
void abandonHeaderRead(void* arg) {
  auto* header = static_cast<HeaderRead*>(arg);
  if (header->file != nullptr) sf_close(header->file);
  close(header->fd);
  std::free(header);
}

// libsndfile's header reader, on a thread of its own so that a header that
// makes it spin cannot hold the caller: after `deadlineMs` the open is given
// up and the thread left to itself. Returns nullptr on failure or when the
// deadline passed (*timedOut then set). The descriptor belongs to the
// thread when timed out.
SNDFILE* openWithDeadline(int fd, SF_INFO* info, int deadlineMs,
                          bool* timedOut) {
  *timedOut = false;
  if (deadlineMs <= 0) return openOnDescriptor(fd, info);
  auto* header = static_cast<HeaderRead*>(std::malloc(sizeof(HeaderRead)));
  if (header == nullptr) return openOnDescriptor(fd, info);
  *header = HeaderRead{};
  header->fd = fd;
  if (!callWithDeadline(readHeader, abandonHeaderRead, header, deadlineMs)) {
    *timedOut = true;
    return nullptr;
  }
  SNDFILE* file = header->file;
  *info = header->info;
  std::free(header);
  return file;
}

}  // namespace

uint16_t openWaveSource(int fd, WaveSource* source, int* hostErrno,
                        int openDeadlineMs) {
  *source = WaveSource{};
  *hostErrno = 0;
  // Our own descriptor: the caller may close theirs while we still play, and
  // libsndfile never closes it (we do, in closeWaveSource).
  // Close-on-exec, as every descriptor of the player's: a shell or command
  // started while the file plays must not inherit it.
  const int own = fcntl(fd, F_DUPFD_CLOEXEC, 0);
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
  // libsndfile starts reading where the descriptor stands: rewind again
  // before handing it over.
  if (lseek(own, 0, SEEK_SET) != 0) return fail(kSeekError, errno);

  struct stat st;
  if (fstat(own, &st) != 0) return fail(kReadError, errno);
  const uint64_t fileSize = static_cast<uint64_t>(st.st_size);
  const bool bigEndian = std::memcmp(head, "RIFX", 4) == 0;
  const ChunkLayout layout = walkChunks(own, fileSize, head, bigEndian);
  if (layout.wrappingMetadata || layout.chunkPastTheEnd) {
    return fail(kUnplayableWave, 0);
  }

  // A plain header is read here: a thread for it cost every clip about
  // 0.15 ms before its first sound. Any other header gets the deadline.
  const int deadlineMs = layout.plain ? 0 : openDeadlineMs;
  SF_INFO info{};
  bool timedOut = false;
  SNDFILE* file = openWithDeadline(own, &info, deadlineMs, &timedOut);
  if (timedOut) {
    *hostErrno = ETIMEDOUT;
    return kUnplayableWave;  // the descriptor went with the abandoned open
  }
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
