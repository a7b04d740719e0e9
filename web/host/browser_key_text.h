// Keys as the page hands them over: one number per key, turned into the key
// texts the programs read.
#ifndef WEB_HOST_BROWSER_KEY_TEXT_H_
#define WEB_HOST_BROWSER_KEY_TEXT_H_

#include <string>

namespace web {

// The page's number for "no key waiting".
constexpr int kNoKey = -1;
// Numbers from here on are extended keys: kExtendedBase plus the scan code.
constexpr int kExtendedBase = 256;

// The key text for the page's number: one character for 0 to 255, a zero
// character and the scan code for kExtendedBase + 1 to kExtendedBase + 255,
// and the empty text for kNoKey or any number outside those ranges.
std::string keyTextForBrowserKey(int key);

}  // namespace web

#endif  // WEB_HOST_BROWSER_KEY_TEXT_H_
