// Notices: what the host tells the player outside the console stream,
// which stays the game's exact text.
#ifndef PLATFORM_NOTICES_H_
#define PLATFORM_NOTICES_H_

#include <string_view>

namespace platform {

class Notices {
 public:
  virtual ~Notices() = default;
  // Shown where it does not break into the game's text: a line of its own
  // for a screen reader, the bottom rows of a drawn table until the next
  // key.
  virtual void show(std::string_view text) = 0;
  // A fault with its reason: `whole` is written on standard error when
  // that is not the terminal, and is a screen reader's line; the drawn
  // table, where the reason would not fit, shows `brief` instead.
  virtual void report(std::string_view whole, std::string_view brief) = 0;
};

}  // namespace platform

#endif  // PLATFORM_NOTICES_H_
