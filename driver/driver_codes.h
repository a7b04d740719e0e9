// The numbers OVWDSK.DRV answers with, in one place for the driver and for
// the wave player that turns them into messages: the error codes of Get
// error (function 6), the error bits of Set settings (function 0) and the
// version of Query version (function 1).
#ifndef DRIVER_DRIVER_CODES_H_
#define DRIVER_DRIVER_CODES_H_

#include <cstdint>

namespace ovwdsk {

// Codes this driver never answers still have their number: the wave player
// has a message for each of them.
enum DriverCode : uint16_t {
  kNoError = 0,
  kOutOfMemory = 1,
  kOutputRunning = 2,  // another output is already running
  kReadError = 3,
  kWriteError = 4,
  kSeekError = 5,
  kDiskFull = 6,
  kNotWaveFile = 7,  // not wave data at all
  kNoDiskBuffer = 8,
  kNoAudioOutput = 10,  // no audio output can be opened
  kWrongDriverVersion = 11,
  kInterruptError = 12,
  kNotTonebox = 13,
  kCopyrightError = 14,
  kNoDmaBuffer = 15,
  kDma8Error = 16,
  kDma16Error = 17,
  kBadHandle = 18,       // the I/O handle is not 0
  kUnplayableWave = 19,  // wave data this driver cannot play
};

// Error bits answered for a settings text; several can be set at once.
enum SettingsBits : uint16_t {
  kSettingsNull = 0x01,
  kSettingsBadPort = 0x02,
  kSettingsBadIrq = 0x04,
  kSettingsBadDma8 = 0x08,
  kSettingsBadDma16 = 0x10,
  kSettingsDmaMismatch = 0x20,
  kSettingsBadVolume = 0x40,
};

// The version this driver reports; the wave player refuses an older one.
constexpr uint32_t kDriverVersion = 0x0305;

}  // namespace ovwdsk

#endif  // DRIVER_DRIVER_CODES_H_
