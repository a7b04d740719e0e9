/*
 * Parses the settings text, a run of blank-separated fields, into a copy of the caller's
 * DriverSettings. Each field read records whether it was seen and what it parsed to; then every
 * value is checked against its allowed set, and each failure ORs in an error bit. Only when no bit
 * is set does the copy replace the caller's settings.
 */
#include "driver/settings.h"

#include <cctype>
#include <cstring>
#include <optional>
#include <string_view>

namespace ovwdsk {
namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// Only the field is upper-cased, so `prefix` must be written in capitals to match.
bool startsWithNoCase(std::string_view field, std::string_view prefix) {
  if (field.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    if (std::toupper(static_cast<unsigned char>(field[i])) != prefix[i]) {
      return false;
    }
  }
  return true;
}

// A whole field of digits in `base` (10 or 16), at most 6 of them.
std::optional<int> parseNumber(std::string_view digits, int base) {
  // Six digits keep the value inside int even in base 16, where "FFFFFF" gives 16777215; an empty
  // field, as "A" alone, has no value.
  if (digits.empty() || digits.size() > 6) return std::nullopt;
  int value = 0;
  for (char c : digits) {
    const int u = std::toupper(static_cast<unsigned char>(c));
    int d;
    if (u >= '0' && u <= '9') {
      d = u - '0';
    } else if (base == 16 && u >= 'A' && u <= 'F') {
      d = u - 'A' + 10;
    } else {
      return std::nullopt;
    }
    value = value * base + d;
  }
  return value;
}

void setOutputDevice(DriverSettings* settings, std::string_view name) {
  // A name over the limit keeps only the flag: 300 characters leave outputDevice empty and
  // outputDeviceTooLong true.
  settings->outputDeviceTooLong = name.size() > kMaxOutputDeviceName;
  const size_t kept = settings->outputDeviceTooLong ? 0 : name.size();
  if (kept > 0) std::memcpy(settings->outputDevice, name.data(), kept);
  settings->outputDevice[kept] = '\0';
}

bool oneOf(std::optional<int> v, std::initializer_list<int> allowed) {
  if (!v) return false;
  for (int a : allowed) {
    if (*v == a) return true;
  }
  return false;
}

}  // namespace

uint16_t parseSettings(const char* text, DriverSettings* settings) {
  if (text == nullptr) return kSettingsNull;
  std::optional<int> port, irq, dma8, dma16;
  bool portSeen = false, irqSeen = false, dma8Seen = false, dma16Seen = false;
  std::optional<int> volume = 100;
  // Fields absent from the text keep the caller's values, but the device is cleared so that text
  // without OUT: means the default.
  DriverSettings parsed = *settings;
  setOutputDevice(&parsed, {});

  std::string_view rest(text);
  while (true) {
    while (!rest.empty() && isBlank(rest.front())) rest.remove_prefix(1);
    if (rest.empty()) break;
    // OUT:"a name with blanks" runs to the closing quote.
    if (startsWithNoCase(rest, "OUT:\"")) {
      rest.remove_prefix(5);
      // With no closing quote the name runs to the end of the text.
      const size_t close = rest.find('"');
      setOutputDevice(&parsed, rest.substr(0, close));
      rest.remove_prefix(close == std::string_view::npos ? rest.size()
                                                         : close + 1);
      continue;
    }
    size_t end = 0;
    while (end < rest.size() && !isBlank(rest[end])) ++end;
    const std::string_view field = rest.substr(0, end);
    rest.remove_prefix(end);

    // A later field overwrites an earlier one: "A220 A240" keeps 0x240.
    if (startsWithNoCase(field, "OUT:")) {
      setOutputDevice(&parsed, field.substr(4));
    } else if (startsWithNoCase(field, "LPT:")) {
      // An LPT or LPI value that does not parse keeps the earlier value and sets no error bit.
      if (auto v = parseNumber(field.substr(4), 10)) parsed.printerPort = *v;
    } else if (startsWithNoCase(field, "LPI:")) {
      if (auto v = parseNumber(field.substr(4), 10)) parsed.printerIrq = *v;
    } else if (startsWithNoCase(field, "A")) {
      portSeen = true;
      port = parseNumber(field.substr(1), 16);
    } else if (startsWithNoCase(field, "I")) {
      irqSeen = true;
      irq = parseNumber(field.substr(1), 10);
    } else if (startsWithNoCase(field, "D")) {
      dma8Seen = true;
      dma8 = parseNumber(field.substr(1), 10);
    } else if (startsWithNoCase(field, "V")) {
      volume = parseNumber(field.substr(1), 10);
    } else if (startsWithNoCase(field, "H")) {
      dma16Seen = true;
      dma16 = parseNumber(field.substr(1), 10);
    }
    // Any other field is passed over.
  }

  // Every check runs, so one call reports all bad fields at once.
  uint16_t bits = 0;
  if (!portSeen || !oneOf(port, {0x220, 0x240, 0x260, 0x280})) {
    bits |= kSettingsBadPort;
  }
  if (!irqSeen || !oneOf(irq, {2, 5, 7, 9, 10})) bits |= kSettingsBadIrq;
  const bool dma8Valid = dma8Seen && oneOf(dma8, {0, 1, 3});
  if (!dma8Valid) bits |= kSettingsBadDma8;
  // The 16-bit channel is a high one (5 to 7), or a low one shared with the
  // 8-bit transfers, in which case it must be the 8-bit channel itself.
  const bool dma16High = dma16Seen && oneOf(dma16, {5, 6, 7});
  const bool dma16Low = dma16Seen && oneOf(dma16, {0, 1, 3});
  if (!dma16High && !dma16Low) {
    bits |= kSettingsBadDma16;
  } else if (dma16Low && dma8Valid && *dma16 != *dma8) {
    bits |= kSettingsDmaMismatch;
  }
  // Digits never give a negative value, so only the top is checked; "V" alone has no value and
  // fails.
  if (!volume || *volume > 100) bits |= kSettingsBadVolume;
  if (bits != 0) return bits;

  parsed.port = *port;
  parsed.irq = *irq;
  parsed.dma8 = *dma8;
  parsed.dma16 = *dma16;
  parsed.effectsVolume = *volume;
  *settings = parsed;
  return 0;
}

}  // namespace ovwdsk
