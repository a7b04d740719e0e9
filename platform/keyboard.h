// The keyboard service.
#ifndef PLATFORM_KEYBOARD_H_
#define PLATFORM_KEYBOARD_H_

#include <cstdint>
#include <string>

namespace platform {

// Scan codes of the extended keys, as the PC keyboard reports them.
namespace scan {
constexpr int kF1 = 59;  // F1 to F10 are 59 to 68
constexpr int kF2 = 60;
constexpr int kF3 = 61;
constexpr int kF4 = 62;
constexpr int kF5 = 63;
constexpr int kF6 = 64;
constexpr int kF7 = 65;
constexpr int kScrollLock = 70;
constexpr int kF11 = 133;
constexpr int kF12 = 134;
constexpr int kHome = 71;
constexpr int kUp = 72;
constexpr int kPageUp = 73;
constexpr int kLeft = 75;
constexpr int kRight = 77;
constexpr int kEnd = 79;
constexpr int kDown = 80;
constexpr int kPageDown = 81;
constexpr int kInsert = 82;
constexpr int kDelete = 83;
}  // namespace scan

// Character codes of the ordinary keys the programs answer to.
namespace character {
constexpr int kEnter = 13;
constexpr int kEsc = 27;
constexpr int kSpace = 32;
}  // namespace character

class Keyboard {
 public:
  virtual ~Keyboard() = default;

  // Takes one waiting key out of the buffer and returns its key text: one
  // character for an ordinary key (Enter 13, Backspace 8, Tab 9, Esc 27), a
  // zero character followed by the scan code for an extended key, or the
  // empty text when no key is waiting. Never blocks.
  virtual std::string pollKey() = 0;

  // Blocks until a key may be waiting or `timeoutMs` milliseconds have passed
  // (a negative timeout waits without limit). Uses no processor time while it
  // waits. May return early; callers poll again.
  virtual void waitForInput(int timeoutMs) = 0;

  // Blocks like waitForInput, and returns as well once the 16-bit word at
  // `word`, written by another thread, no longer holds `seen`: at once when
  // the writer announces the change (a futex wake on the aligned 32-bit word
  // that holds it, as OVWDSK.DRV does for its status word), else soon after.
  // A keyboard that cannot watch the word waits no longer than
  // kUnwatchedWaitMs, so that the caller looks at the word again.
  virtual void waitForInputOrChange(const std::uint16_t* word,
                                    std::uint16_t seen, int timeoutMs) {
    (void)word;
    (void)seen;
    waitForInput(timeoutMs < 0 || timeoutMs > kUnwatchedWaitMs
                     ? kUnwatchedWaitMs
                     : timeoutMs);
  }

  static constexpr int kUnwatchedWaitMs = 3;
};

}  // namespace platform

#endif  // PLATFORM_KEYBOARD_H_
