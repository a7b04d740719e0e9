// The layout of the voice-activity record: a few words in shared memory in
// which the game tells the clip player whether its voice is speaking, so
// that a clip can sound under the voice instead of over it.
//
// The game creates the record in a memory file (memfd) and hands the
// descriptor to its children, naming its number in kVoiceActivityVariable.
// The clip player's driver maps it read-only. Every word is read and written
// with the compiler's atomic builtins (the driver links no C++ runtime).
#ifndef PLATFORM_VOICE_ACTIVITY_RECORD_H_
#define PLATFORM_VOICE_ACTIVITY_RECORD_H_

#include <stdint.h>

namespace platform {

// The environment variable that holds the record's descriptor number.
inline constexpr const char* kVoiceActivityVariable = "FELTHAND_VOICE_ACTIVITY";

// "FHV" and the layout's version in the low byte: a reader that finds
// another word does not know the layout and leaves the record alone.
inline constexpr uint32_t kVoiceActivityMagic = 0x46485601u;

struct VoiceActivityRecord {
  uint32_t magic;
  // Nonzero while the voice has lines queued or is speaking.
  uint32_t busyNow;
  // CLOCK_MONOTONIC milliseconds until which the voice is expected to
  // speak (a screen reader's lines, reckoned at the player's pace).
  int64_t busyUntilMs;
};

// The size of the memory file: a reader refuses any other.
inline constexpr long kVoiceActivityRecordBytes = sizeof(VoiceActivityRecord);

static_assert(sizeof(VoiceActivityRecord) == 16,
              "the record's layout is shared between processes");

// Whether the voice speaks at `nowMs` (CLOCK_MONOTONIC milliseconds).
inline bool voiceSpeaks(const VoiceActivityRecord* record, int64_t nowMs) {
  return __atomic_load_n(&record->busyNow, __ATOMIC_ACQUIRE) != 0 ||
         __atomic_load_n(&record->busyUntilMs, __ATOMIC_ACQUIRE) > nowMs;
}

}  // namespace platform

#endif  // PLATFORM_VOICE_ACTIVITY_RECORD_H_
