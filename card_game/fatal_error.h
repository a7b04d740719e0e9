// The one failure that ends a run of the game early.
#ifndef CARD_GAME_FATAL_ERROR_H_
#define CARD_GAME_FATAL_ERROR_H_

#include <stdexcept>
#include <string>
#include <utility>

namespace felthand {

// A failure the game cannot handle. The program ends with an error report
// that names it, such as "Out of memory" or "Illegal function call".
class FatalError : public std::runtime_error {
 public:
  explicit FatalError(const std::string& name, std::string cause = "")
      : std::runtime_error(name), cause_(std::move(cause)) {}
  // Why it happened, for standard error only (the report on the console
  // channel stays the error's name); empty when the name says all.
  const std::string& cause() const { return cause_; }

 private:
  std::string cause_;
};

}  // namespace felthand

#endif  // CARD_GAME_FATAL_ERROR_H_
