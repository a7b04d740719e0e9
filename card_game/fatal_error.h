// The one failure that ends a run of the game early.
#ifndef CARD_GAME_FATAL_ERROR_H_
#define CARD_GAME_FATAL_ERROR_H_

#include <stdexcept>

namespace felthand {

// A failure the game cannot handle. The program ends with an error report
// that names it, such as "Out of memory" or "Illegal function call".
class FatalError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace felthand

#endif  // CARD_GAME_FATAL_ERROR_H_
