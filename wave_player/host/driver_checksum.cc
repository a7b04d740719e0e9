/*
 * Computes, finds and checks a 64-bit checksum kept in an ELF note of a driver image.
 * driverChecksumAt walks the PT_NOTE segments for the note with the expected name, type and 8-byte
 * descriptor and returns the value's offset. driverChecksum folds the image word by word, treating
 * the value bytes and the header's section fields as zero, so writing the value leaves the sum
 * unchanged. stampDriverChecksum writes that sum at the offset and checkDriverChecksum compares
 * against it; offset 0 means no note, since the ELF header occupies offset 0.
 */
#include "wave_player/host/driver_checksum.h"

#include <elf.h>
#include <link.h>

#include <cerrno>
#include <cstring>

#include "driver/ovwdsk_abi.h"

namespace platform {
namespace {

constexpr std::size_t kValueBytes = sizeof(std::uint64_t);

// The bytes of the ELF header from its section-header offset on, with the
// header's size in between: e_shoff, and e_shentsize to e_shstrndx.
constexpr std::size_t kSectionOffsetAt = offsetof(ElfW(Ehdr), e_shoff);
constexpr std::size_t kSectionFieldsAt = offsetof(ElfW(Ehdr), e_shentsize);

// True when byte offset `at` lies in the 8 value bytes, in e_shoff, or in the header from
// e_shentsize to its end.
bool countsAsZero(std::size_t at, std::size_t valueAt) {
  return (at >= valueAt && at < valueAt + kValueBytes) ||
         (at >= kSectionOffsetAt &&
          at < kSectionOffsetAt + sizeof(ElfW(Off))) ||
         (at >= kSectionFieldsAt && at < sizeof(ElfW(Ehdr)));
}

std::uint64_t rotateLeft(std::uint64_t word, int bits) {
  // Called only with 23, so neither shift is 0 or 64, which would be undefined.
  return (word << bits) | (word >> (64 - bits));
}

// One step per 8-byte word: a change anywhere reaches every bit of the
// result, and sndout, which checks the image at every clip, spends a few
// microseconds on it.
std::uint64_t mix(std::uint64_t sum, std::uint64_t word) {
  return (rotateLeft(sum, 23) ^ word) * 0x9E3779B97F4A7C15u;
}

std::size_t align(std::size_t at, std::size_t to) {
  // Rounds up to a multiple: align(13, 4) is 16, and align(16, 4) stays 16.
  return (at + to - 1) / to * to;
}

}  // namespace

std::uint64_t driverChecksum(const void* bytes, std::size_t size,
                             std::size_t valueAt) {
  const auto* image = static_cast<const unsigned char*>(bytes);
  // Seeding with the size keeps images that differ only by trailing zero bytes apart, since the
  // tail below pads with zeros.
  std::uint64_t sum = 0xCBF29CE484222325u ^ size;
  std::size_t at = 0;
  for (; at + kValueBytes <= size; at += kValueBytes) {
    std::uint64_t word = 0;
    if (countsAsZero(at, valueAt) ||
        countsAsZero(at + kValueBytes - 1, valueAt)) {
      // Only the few words that hold zeroed bytes go byte by byte.
      for (std::size_t i = 0; i < kValueBytes; ++i) {
        // Byte at+i lands in bits 8i to 8i+7; a zeroed byte is simply not OR-ed in.
        if (!countsAsZero(at + i, valueAt)) {
          word |= std::uint64_t{image[at + i]} << (8 * i);
        }
      }
    } else {
      std::memcpy(&word, image + at, kValueBytes);
    }
    sum = mix(sum, word);
  }
  std::uint64_t tail = 0;
  // Packs the fewer than 8 bytes left: for size 13 the loop covered 0 to 7, and bytes 8 to 12 fill
  // the low 40 bits. When size is a multiple of 8 a zero tail is still mixed.
  for (std::size_t i = 0; at + i < size; ++i) {
    if (!countsAsZero(at + i, valueAt)) {
      tail |= std::uint64_t{image[at + i]} << (8 * i);
    }
  }
  return mix(sum, tail);
}

std::size_t driverChecksumAt(const void* bytes, std::size_t size) {
  const auto* image = static_cast<const unsigned char*>(bytes);
  ElfW(Ehdr) header;
  // Returning 0 here is unambiguous because no note value can sit at offset 0.
  if (size < sizeof header) return 0;
  std::memcpy(&header, image, sizeof header);
  static constexpr char kName[] = OVWDSK_CHECKSUM_NOTE_NAME;
  for (std::size_t i = 0; i < header.e_phnum; ++i) {
    const std::size_t entryAt = header.e_phoff + i * sizeof(ElfW(Phdr));
    if (header.e_phoff > size || entryAt + sizeof(ElfW(Phdr)) > size) break;
    ElfW(Phdr) segment;
    std::memcpy(&segment, image + entryAt, sizeof segment);
    if (segment.p_type != PT_NOTE || segment.p_offset > size ||
        segment.p_filesz > size - segment.p_offset) {
      continue;
    }
    // Notes are padded to 8 bytes only in 8-aligned segments, otherwise to 4.
    const std::size_t step = segment.p_align == 8 ? 8 : 4;
    const std::size_t end = segment.p_offset + segment.p_filesz;
    std::size_t at = segment.p_offset;
    while (at + sizeof(ElfW(Nhdr)) <= end) {
      ElfW(Nhdr) note;
      std::memcpy(&note, image + at, sizeof note);
      const std::size_t nameAt = at + sizeof note;
      // Each length is compared with the bytes left rather than added to an offset, so a huge
      // n_namesz or n_descsz cannot wrap past end.
      if (note.n_namesz > end - nameAt) break;
      const std::size_t valueAt = align(nameAt + note.n_namesz, step);
      if (valueAt > end || note.n_descsz > end - valueAt) break;
      // sizeof kName counts the terminating NUL, so the stored name must match including it.
      if (note.n_type == OVWDSK_CHECKSUM_NOTE_TYPE &&
          note.n_namesz == sizeof kName && note.n_descsz == kValueBytes &&
          std::memcmp(image + nameAt, kName, sizeof kName) == 0) {
        return valueAt;
      }
      // The next note begins at the padded end of this one's descriptor.
      at = align(valueAt + note.n_descsz, step);
    }
  }
  return 0;
}

Status checkDriverChecksum(const void* bytes, std::size_t size) {
  const std::size_t valueAt = driverChecksumAt(bytes, size);
  if (valueAt == 0) return Status::error("it has no checksum", ENOEXEC);
  std::uint64_t carried = 0;
  std::memcpy(&carried, static_cast<const unsigned char*>(bytes) + valueAt,
              sizeof carried);
  // The fresh sum ignores the carried value bytes, so a correctly stamped image compares equal.
  if (carried != driverChecksum(bytes, size, valueAt)) {
    return Status::error("it is damaged (its checksum does not match)",
                         ENOEXEC);
  }
  return Status::ok();
}

Status stampDriverChecksum(void* bytes, std::size_t size) {
  const std::size_t valueAt = driverChecksumAt(bytes, size);
  if (valueAt == 0) return Status::error("it has no checksum note", ENOEXEC);
  // Because the value bytes count as zeros, the sum taken before writing is the same one
  // checkDriverChecksum computes afterwards.
  const std::uint64_t sum = driverChecksum(bytes, size, valueAt);
  std::memcpy(static_cast<unsigned char*>(bytes) + valueAt, &sum, sizeof sum);
  return Status::ok();
}

}  // namespace platform
