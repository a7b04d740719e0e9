#include "driver/voice_activity_map.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>

namespace ovwdsk {
namespace {

// A descriptor number: 1 to 9 decimal digits and nothing else.
int descriptorOf(const char* text) {
  if (text == nullptr || *text == '\0') return -1;
  int fd = 0;
  int digits = 0;
  for (const char* c = text; *c != '\0'; ++c) {
    if (*c < '0' || *c > '9' || ++digits > 9) return -1;
    fd = fd * 10 + (*c - '0');
  }
  return fd;
}

}  // namespace

const platform::VoiceActivityRecord* mapVoiceActivity(
    const char* descriptorText) {
  const int fd = descriptorOf(descriptorText);
  if (fd < 0) return nullptr;
  struct stat about;
  if (fstat(fd, &about) != 0 || !S_ISREG(about.st_mode) ||
      about.st_size != platform::kVoiceActivityRecordBytes) {
    return nullptr;
  }
  // A file that may shrink under the mapping would end the player with
  // SIGBUS at the next read: only a memory file sealed at its size will do.
  const int seals = fcntl(fd, F_GET_SEALS);
  if (seals < 0 || (seals & F_SEAL_SHRINK) == 0) return nullptr;
  void* mapped = mmap(nullptr, platform::kVoiceActivityRecordBytes, PROT_READ,
                      MAP_SHARED, fd, 0);
  if (mapped == MAP_FAILED) return nullptr;
  const auto* record =
      static_cast<const platform::VoiceActivityRecord*>(mapped);
  if (__atomic_load_n(&record->magic, __ATOMIC_ACQUIRE) !=
      platform::kVoiceActivityMagic) {
    munmap(mapped, platform::kVoiceActivityRecordBytes);
    return nullptr;
  }
  return record;
}

void unmapVoiceActivity(const platform::VoiceActivityRecord* record) {
  if (record == nullptr) return;
  munmap(const_cast<platform::VoiceActivityRecord*>(record),
         platform::kVoiceActivityRecordBytes);
}

}  // namespace ovwdsk
