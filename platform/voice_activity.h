// The game's side of the voice-activity record (voice_activity_record.h):
// it creates the record in a memory file that its children inherit and
// says in it when the voice speaks.
#ifndef PLATFORM_VOICE_ACTIVITY_H_
#define PLATFORM_VOICE_ACTIVITY_H_

#include <cstdint>
#include <memory>
#include <string>

#include "platform/voice_activity_record.h"

namespace platform {

class VoiceActivity {
 public:
  // Creates the record, idle. Null when the host gives no memory file;
  // `*error` then says why.
  static std::unique_ptr<VoiceActivity> create(std::string* error);
  VoiceActivity(const VoiceActivity&) = delete;
  VoiceActivity& operator=(const VoiceActivity&) = delete;
  ~VoiceActivity();

  // The read-only descriptor that children inherit (the only descriptor of
  // the record that is not close-on-exec).
  int descriptor() const { return readFd_; }

  // The voice has lines queued or is speaking (true), or has none (false).
  void setBusy(bool busy);
  // The voice will speak for `millis` more, after what it is already
  // expected to speak or from `nowMs` (CLOCK_MONOTONIC milliseconds),
  // whichever is later.
  void extendBusy(int64_t nowMs, int64_t millis);

  const VoiceActivityRecord& record() const { return *record_; }

 private:
  VoiceActivity(int readFd, VoiceActivityRecord* record)
      : readFd_(readFd), record_(record) {}

  int readFd_;
  VoiceActivityRecord* record_;
};

// CLOCK_MONOTONIC in milliseconds, the record's clock.
int64_t monotonicMillis();

}  // namespace platform

#endif  // PLATFORM_VOICE_ACTIVITY_H_
