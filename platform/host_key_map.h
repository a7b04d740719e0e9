// Turns what ncurses reports for one key into the PC key text.
#ifndef PLATFORM_HOST_KEY_MAP_H_
#define PLATFORM_HOST_KEY_MAP_H_

#include <string>

namespace platform {

// The key text for an ncurses key (a byte 0-255 or a KEY_* code): one
// character for an ordinary key, a zero character and the scan code for an
// extended key, the empty text for a key that has no PC equivalent.
std::string keyTextForCursesKey(int key);

// The key text of Alt with the key `key`, which terminals send as Esc
// followed by the key: a zero character and the PC scan code for Alt with a
// letter or a digit; the empty text for any other key (then the Esc and the
// key are two keys).
std::string altKeyText(int key);

}  // namespace platform

#endif  // PLATFORM_HOST_KEY_MAP_H_
