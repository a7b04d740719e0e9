// The settings text handed to the driver by Set settings.
#ifndef DRIVER_SETTINGS_H_
#define DRIVER_SETTINGS_H_

#include <cstdint>
#include <string>

namespace ovwdsk {

// Error bits answered for a settings text.
enum SettingsBits : uint16_t {
  kSettingsNull = 0x01,
  kSettingsBadPort = 0x02,
  kSettingsBadIrq = 0x04,
  kSettingsBadDma8 = 0x08,
  kSettingsBadDma16 = 0x10,
  kSettingsDmaMismatch = 0x20,
};

struct DriverSettings {
  int port = 0x220;
  int irq = 7;
  int dma8 = 1;
  int dma16 = 5;
  int printerPort = 1;       // LPT:<n>; kept, no effect on output
  int printerIrq = 7;        // LPI:<n>; kept, no effect on output
  std::string outputDevice;  // OUT:<name>; empty = the system's default
};

// Parses `text` (see driver/README.md for the syntax). Returns 0 and fills
// `settings`, or the error bits; on error `settings` is left unchanged.
uint16_t parseSettings(const char* text, DriverSettings* settings);

}  // namespace ovwdsk

#endif  // DRIVER_SETTINGS_H_
