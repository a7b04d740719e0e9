// Turns what ncurses reports for one key into the PC key text.
#ifndef PLATFORM_HOST_KEY_MAP_H_
#define PLATFORM_HOST_KEY_MAP_H_

#include <string>

namespace platform {

// The key text for an ncurses key (a byte 0-255 or a KEY_* code): one
// character for an ordinary key, a zero character and the scan code for an
// extended key, the empty text for a key that has no PC equivalent.
std::string keyTextForCursesKey(int key);

// The key text of Alt with the key `key` (a byte or a KEY_* code), which
// terminals send as Esc followed by the key: a zero character and the PC
// scan code of that Alt combination; Alt with Space is Space, as on the PC.
// The empty text for a key the PC has no Alt combination for (Esc and the
// key are then dropped together: Alt with a key is never Esc).
std::string altKeyText(int key);

// What has come of a sequence since the last whole key. A terminal sends
// more than keys: control strings (OSC, DCS, APC, PM, SOS, ended by BEL or
// ESC \), control sequences of keys the PC did not have, mouse reports.
// None of it is a key, and none of it may read as Esc.
struct KeyDecoder {
  enum class State {
    kIdle,
    kEscape,           // an Esc, nothing after it yet
    kDoubleEscape,     // Esc Esc: Alt with the next key, or Esc twice
    kIntroducer,       // Esc and the byte that may open a sequence
    kControlSequence,  // within ESC [ ... up to its final byte
    kString,           // within a control string
    kStringEscape,     // an Esc within a control string
    kMouseStart,       // ncurses saw a mouse report's first bytes
    kMouseBytes,       // the three bytes of an X10 mouse report
  };
  State state = State::kIdle;
  int introducer = 0;
  int count = 0;
};

// Fed to decodeKey when nothing more has arrived.
constexpr int kNoMoreInput = -1;

// How long the rest of a sequence may lag behind its start. Terminals send
// a sequence in one write; this only covers a slow line.
constexpr int kSequenceGapMs = 25;

// Takes the next key ncurses reported (or kNoMoreInput) and returns the key
// text it completes; the empty text while a sequence goes on or when what
// came is dropped. After kNoMoreInput the decoder is idle again: a lone Esc
// is Esc, Esc and a key is Alt with it, a sequence cut short is dropped.
std::string decodeKey(KeyDecoder& decoder, int key);

// Whether a sequence has begun whose rest is still due (time to wait a
// moment before kNoMoreInput is fed). A lone Esc is not: ncurses has
// already waited its escape delay for what follows it.
bool midSequence(const KeyDecoder& decoder);

}  // namespace platform

#endif  // PLATFORM_HOST_KEY_MAP_H_
