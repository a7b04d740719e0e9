/*
 * Reads the ELF header and program headers from the first bytes of a driver image, copying each
 * record out instead of casting. inspectDriverImage refuses images of another class, byte order,
 * version or machine, non-ET_DYN images, and program header tables outside the given bytes. It
 * reports the furthest file offset any PT_LOAD segment reads, which a caller can compare with the
 * bytes it actually holds. driverBindsAtLoad looks in the PT_DYNAMIC segment for a bind-now
 * request. Every refusal carries ENOEXEC and a short reason.
 */
#include "wave_player/host/driver_linker_elf.h"

#include <elf.h>
#include <link.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace platform {
namespace {

// The machine the loader of this program accepts; 0 where it is not listed
// here (the loader still refuses a foreign image itself).
constexpr int kHostMachine =
#if defined(__x86_64__)
    EM_X86_64;
#elif defined(__aarch64__)
    EM_AARCH64;
#elif defined(__i386__)
    EM_386;
#elif defined(__arm__)
    EM_ARM;
#elif defined(__riscv)
    EM_RISCV;
#elif defined(__powerpc64__)
    EM_PPC64;
#elif defined(__s390x__)
    EM_S390;
#else
    // Zero switches off the e_machine comparison below.
    0;
#endif

constexpr unsigned char kHostClass =
    sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32;
constexpr unsigned char kHostByteOrder =
    __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? ELFDATA2LSB : ELFDATA2MSB;

Status refuse(const std::string& why) { return Status::error(why, ENOEXEC); }

}  // namespace

Status inspectDriverImage(const void* bytes, std::size_t size,
                          std::uint64_t* loadedEnd) {
  // Copies, not casts: the bytes need not be aligned for the records.
  ElfW(Ehdr) header;
  if (size < sizeof header) {
    return refuse("it is too short to be a driver (" + std::to_string(size) +
                  " bytes)");
  }
  std::memcpy(&header, bytes, sizeof header);
  if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0) {
    return refuse("it is not a driver image");
  }
  if (header.e_ident[EI_CLASS] != kHostClass ||
      header.e_ident[EI_DATA] != kHostByteOrder ||
      header.e_ident[EI_VERSION] != EV_CURRENT ||
      (kHostMachine != 0 && header.e_machine != kHostMachine)) {
    return refuse("it is built for another kind of machine");
  }
  if (header.e_type != ET_DYN) return refuse("it is not a loadable module");
  // Each entry must have exactly the host's record size, so the table can be stepped by
  // sizeof(Phdr); PN_XNUM means the real count lives elsewhere and is refused.
  if (header.e_phentsize != sizeof(ElfW(Phdr)) || header.e_phnum == 0 ||
      header.e_phnum == PN_XNUM) {
    return refuse("its program headers are damaged");
  }
  // A 16-bit count times the record size fits easily in 64 bits, and subtracting from size avoids
  // e_phoff + tableEnd overflowing.
  std::uint64_t tableEnd =
      static_cast<std::uint64_t>(header.e_phnum) * sizeof(ElfW(Phdr));
  if (header.e_phoff > size || tableEnd > size - header.e_phoff) {
    return refuse("it is cut short before its program headers end");
  }
  // end becomes the largest offset+filesz over PT_LOAD segments: loads at 0 with 0x1000 bytes and
  // at 0x2000 with 0x500 give 0x2500.
  std::uint64_t end = 0;
  bool anyLoadable = false;
  const auto* table = static_cast<const unsigned char*>(bytes) + header.e_phoff;
  for (std::size_t i = 0; i < header.e_phnum; ++i) {
    ElfW(Phdr) segment;
    std::memcpy(&segment, table + i * sizeof segment, sizeof segment);
    if (segment.p_type != PT_LOAD) continue;
    anyLoadable = true;
    std::uint64_t offset = segment.p_offset;
    std::uint64_t fileSize = segment.p_filesz;
    // Refuses file bytes exceeding memory bytes, and an offset whose sum with the file size would
    // pass UINT64_MAX.
    if (fileSize > segment.p_memsz || offset > UINT64_MAX - fileSize) {
      return refuse("its program headers are damaged");
    }
    if (offset + fileSize > end) end = offset + fileSize;
  }
  if (!anyLoadable) return refuse("it has nothing to load");
  *loadedEnd = end;
  return Status::ok();
}

bool driverBindsAtLoad(const void* bytes, std::size_t size) {
  ElfW(Ehdr) header;
  if (size < sizeof header) return false;
  std::memcpy(&header, bytes, sizeof header);
  const auto* image = static_cast<const unsigned char*>(bytes);
  for (std::size_t i = 0; i < header.e_phnum; ++i) {
    ElfW(Phdr) segment;
    std::memcpy(&segment, image + header.e_phoff + i * sizeof segment,
                sizeof segment);
    if (segment.p_type != PT_DYNAMIC) continue;
    // A dynamic segment reaching past the given bytes answers false rather than reading beyond
    // them.
    if (segment.p_offset > size || segment.p_filesz > size - segment.p_offset) {
      return false;
    }
    // Steps through the entries until DT_NULL ends the table; any one of the three bind-now forms
    // answers true.
    for (std::uint64_t at = 0; at + sizeof(ElfW(Dyn)) <= segment.p_filesz;
         at += sizeof(ElfW(Dyn))) {
      ElfW(Dyn) entry;
      std::memcpy(&entry, image + segment.p_offset + at, sizeof entry);
      if (entry.d_tag == DT_NULL) return false;
      if (entry.d_tag == DT_BIND_NOW ||
          (entry.d_tag == DT_FLAGS && (entry.d_un.d_val & DF_BIND_NOW)) ||
          (entry.d_tag == DT_FLAGS_1 && (entry.d_un.d_val & DF_1_NOW))) {
        return true;
      }
    }
    // Only the first PT_DYNAMIC segment is examined.
    return false;
  }
  return false;
}

}  // namespace platform
