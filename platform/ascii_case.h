// Letter case of ASCII text. Only A to Z and a to z change: DOS names, key
// texts and switches are folded this way, whatever the locale, and bytes
// above 127 are never letters here.
#ifndef PLATFORM_ASCII_CASE_H_
#define PLATFORM_ASCII_CASE_H_

#include <string>
#include <string_view>

namespace platform {

constexpr char upperAscii(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

constexpr char lowerAscii(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

inline std::string toUpperAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = upperAscii(c);
  return out;
}

inline std::string toLowerAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = lowerAscii(c);
  return out;
}

inline bool equalIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (upperAscii(a[i]) != upperAscii(b[i])) return false;
  }
  return true;
}

}  // namespace platform

#endif  // PLATFORM_ASCII_CASE_H_
