// The game wired to one set of host fakes, for the game's tests.
#ifndef CARD_GAME_TESTING_GAME_FIXTURE_H_
#define CARD_GAME_TESTING_GAME_FIXTURE_H_

#include <string>

#include "card_game/game.h"
#include "tests/fake_host.h"

namespace fixtures {

using fakes::EventLog;
using fakes::FakeClock;
using fakes::FakeConsole;
using fakes::FakeEnvironment;
using fakes::FakeFileSystem;
using fakes::FakeInterpreter;
using fakes::FakeJoystick;
using fakes::FakeKeyboard;
using fakes::FakeScreen;

// A Game wired to one set of fakes.
struct GameFixture {
  // The screen rows 1 to 25 without trailing blanks.
  std::string row(int r) { return screen.grid().trimmedRow(r); }

  EventLog log;
  FakeClock clock{log};
  FakeJoystick joystick{clock};
  FakeKeyboard keyboard{clock, joystick};
  FakeScreen screen{log, clock};
  FakeConsole console{log, clock};
  FakeInterpreter interpreter{log, clock};
  FakeFileSystem files{log, clock};
  FakeEnvironment environment;
  fakes::FakeNotices notices{log, clock};
  felthand::Platform platform{screen,   console,     keyboard,
                              joystick, clock,       interpreter,
                              files,    environment, notices};
  felthand::Game game{platform};
};

// A game seated at the table as its start-up leaves it: the card names
// loaded, one deck, the first sound player ("sndout /q") chosen and the
// speaking of repeated information on.
struct TableFixture : GameFixture {
  TableFixture();
};

}  // namespace fixtures

#endif  // CARD_GAME_TESTING_GAME_FIXTURE_H_
