// The driver's side of the game's voice-activity record
// (platform/voice_activity_record.h): the record mapped read-only from the
// descriptor the game passed on.
#ifndef DRIVER_VOICE_ACTIVITY_MAP_H_
#define DRIVER_VOICE_ACTIVITY_MAP_H_

#include "platform/voice_activity_record.h"

namespace ovwdsk {

// Maps the record whose descriptor number `descriptorText` holds (the value
// of platform::kVoiceActivityVariable). Null, and nothing left mapped, for
// anything but a record: no text, not a plain decimal number, a descriptor
// that is not open, not a regular file or memory file of the record's size,
// or that holds another magic word.
const platform::VoiceActivityRecord* mapVoiceActivity(
    const char* descriptorText);

// Lets go of a record mapVoiceActivity gave (null: nothing).
void unmapVoiceActivity(const platform::VoiceActivityRecord* record);

}  // namespace ovwdsk

#endif  // DRIVER_VOICE_ACTIVITY_MAP_H_
