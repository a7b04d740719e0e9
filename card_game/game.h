// Everything one run of the game holds, and the services it talks to.
#ifndef CARD_GAME_GAME_H_
#define CARD_GAME_GAME_H_

#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>

#include "card_game/sound/sound_state.h"
#include "card_game/table/game_session.h"
#include "card_game/table/hand.h"
#include "card_game/table/random_source.h"
#include "card_game/table/shoe.h"
#include "platform/clock.h"
#include "platform/command_interpreter.h"
#include "platform/console_channel.h"
#include "platform/environment.h"
#include "platform/file_system.h"
#include "platform/joystick.h"
#include "platform/keyboard.h"
#include "platform/text_screen.h"

namespace felthand {

// The host services, passed in from main (or from a test).
struct Platform {
  platform::TextScreen& screen;
  platform::ConsoleChannel& console;
  platform::Keyboard& keyboard;
  platform::Joystick& joystick;
  platform::Clock& clock;
  platform::CommandInterpreter& interpreter;
  platform::FileSystem& files;
  platform::Environment& environment;
};

struct ConsoleState {
  float delayFactor = 1.0f;
  // Where the game last moved the cursor or last wrote screen-only text;
  // the cursor goes back there after a clip.
  int placeRow = 1;
  int placeColumn = 1;
  // When the last bell sounded, on the monotonic clock.
  bool belled = false;
  std::uint64_t lastBellMs = 0;
};

struct Game {
  explicit Game(Platform& services) : platform(services) {}

  Platform& platform;
  ConsoleState console;
  GameSession session;
  RandomSource random;
  SoundState sound;
  Shoe shoe;
  Round round;
};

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

// Thrown when the session is over and the program is to end normally.
struct ProgramEnd {};

}  // namespace felthand

#endif  // CARD_GAME_GAME_H_
