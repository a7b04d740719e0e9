#include "platform/voice_activity.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform {
namespace {

std::string failure(const char* what) {
  return std::string(what) + ": " + std::strerror(errno);
}

}  // namespace

int64_t monotonicMillis() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return int64_t{now.tv_sec} * 1000 + now.tv_nsec / 1000000;
}

std::unique_ptr<VoiceActivity> VoiceActivity::create(std::string* error) {
  // No name in any folder: the record goes when the last process holding
  // it ends.
  const int writeFd =
      memfd_create("felthand-voice", MFD_CLOEXEC | MFD_ALLOW_SEALING);
  if (writeFd < 0) {
    *error = failure("cannot create the voice-activity record");
    return nullptr;
  }
  // Sealed at its size, so that no child can shrink it under the game's
  // mapping (a write past the end of a shrunk file would end the game).
  if (ftruncate(writeFd, kVoiceActivityRecordBytes) != 0 ||
      fcntl(writeFd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL) !=
          0) {
    *error = failure("cannot size the voice-activity record");
    close(writeFd);
    return nullptr;
  }
  void* mapped = mmap(nullptr, kVoiceActivityRecordBytes,
                      PROT_READ | PROT_WRITE, MAP_SHARED, writeFd, 0);
  if (mapped == MAP_FAILED) {
    *error = failure("cannot map the voice-activity record");
    close(writeFd);
    return nullptr;
  }
  // Children get a descriptor that reads only. Where /proc is missing, the
  // sealed writable one is passed on instead.
  const std::string self = "/proc/self/fd/" + std::to_string(writeFd);
  int readFd = open(self.c_str(), O_RDONLY);
  if (readFd >= 0) {
    close(writeFd);
  } else {
    readFd = writeFd;
    fcntl(readFd, F_SETFD, 0);
  }
  auto* record = static_cast<VoiceActivityRecord*>(mapped);
  __atomic_store_n(&record->busyNow, 0u, __ATOMIC_RELEASE);
  __atomic_store_n(&record->busyUntilMs, int64_t{0}, __ATOMIC_RELEASE);
  __atomic_store_n(&record->magic, kVoiceActivityMagic, __ATOMIC_RELEASE);
  return std::unique_ptr<VoiceActivity>(new VoiceActivity(readFd, record));
}

VoiceActivity::~VoiceActivity() {
  munmap(record_, kVoiceActivityRecordBytes);
  close(readFd_);
}

void VoiceActivity::setBusy(bool busy) {
  __atomic_store_n(&record_->busyNow, busy ? 1u : 0u, __ATOMIC_RELEASE);
}

void VoiceActivity::extendBusy(int64_t nowMs, int64_t millis) {
  // One writer (the game's own thread): no compare-and-swap needed.
  int64_t until = __atomic_load_n(&record_->busyUntilMs, __ATOMIC_ACQUIRE);
  if (until < nowMs) until = nowMs;
  __atomic_store_n(&record_->busyUntilMs, until + millis, __ATOMIC_RELEASE);
}

}  // namespace platform
