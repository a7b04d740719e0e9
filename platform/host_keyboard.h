// The keyboard on the controlling terminal.
#ifndef PLATFORM_HOST_KEYBOARD_H_
#define PLATFORM_HOST_KEYBOARD_H_

#include <functional>
#include <string>

#include "platform/host_terminal.h"
#include "platform/keyboard.h"

namespace platform {

class HostKeyboard : public Keyboard {
 public:
  // `terminal` may be null (no controlling terminal: no keys ever).
  // `beforeWait` runs before every blocking wait (the screen is brought up
  // to date there); `onResize` runs when the terminal changed size;
  // `onKey` when a key has been read.
  HostKeyboard(HostTerminal* terminal, std::function<void()> beforeWait = {},
               std::function<void()> onResize = {},
               std::function<void()> onKey = {});

  std::string pollKey() override;
  void waitForInput(int timeoutMs) override;
  // Watches the word from a thread of its own for the length of the wait.
  void waitForInputOrChange(const std::uint16_t* word, std::uint16_t seen,
                            int timeoutMs) override;

 private:
  HostTerminal* terminal_;
  std::function<void()> beforeWait_;
  std::function<void()> onResize_;
  std::function<void()> onKey_;
};

}  // namespace platform

#endif  // PLATFORM_HOST_KEYBOARD_H_
