#include "web/host/browser_key_text.h"

namespace web {

std::string keyTextForBrowserKey(int key) {
  if (key >= 0 && key <= 255) return std::string(1, static_cast<char>(key));
  int scanCode = key - kExtendedBase;
  // Scan code 0 would read as two zero characters, which no key sends.
  if (scanCode >= 1 && scanCode <= 255) {
    return std::string(1, '\0') + static_cast<char>(scanCode);
  }
  return "";
}

}  // namespace web
