// The settings text handed to the driver by Set settings.
#ifndef DRIVER_SETTINGS_H_
#define DRIVER_SETTINGS_H_

#include <cstdint>

#include "driver/driver_codes.h"

namespace ovwdsk {

// The longest OUT: name kept. Sink and ALSA device names are far shorter; a
// longer one names no device, and Initialise answers code 10 for it.
inline constexpr int kMaxOutputDeviceName = 255;

struct DriverSettings {
  int port = 0x220;
  int irq = 7;
  int dma8 = 1;
  int dma16 = 5;
  int printerPort = 1;  // LPT:<n>; kept, no effect on output
  int printerIrq = 7;   // LPI:<n>; kept, no effect on output
  // OUT:<name>; empty = the system's default.
  char outputDevice[kMaxOutputDeviceName + 1] = {};
  bool outputDeviceTooLong = false;  // the name did not fit
  // V<n>: the effects volume, 0 to 100 on a mixer's scale; absent = 100,
  // the samples unchanged.
  int effectsVolume = 100;
};

// Parses `text` (see driver/README.md for the syntax). Returns 0 and fills
// `settings`, or the error bits (SettingsBits); on error `settings` is left
// unchanged.
uint16_t parseSettings(const char* text, DriverSettings* settings);

}  // namespace ovwdsk

#endif  // DRIVER_SETTINGS_H_
