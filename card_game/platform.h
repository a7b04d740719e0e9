// The host services the game talks to, passed in from main (or from a test).
#ifndef CARD_GAME_PLATFORM_H_
#define CARD_GAME_PLATFORM_H_

#include "platform/clock.h"
#include "platform/command_interpreter.h"
#include "platform/console_channel.h"
#include "platform/environment.h"
#include "platform/file_system.h"
#include "platform/joystick.h"
#include "platform/keyboard.h"
#include "platform/notices.h"
#include "platform/text_screen.h"

namespace felthand {

struct Platform {
  platform::TextScreen& screen;
  platform::ConsoleChannel& console;
  platform::Keyboard& keyboard;
  platform::Joystick& joystick;
  platform::Clock& clock;
  platform::CommandInterpreter& interpreter;
  platform::FileSystem& files;
  platform::Environment& environment;
  platform::Notices& notices;
};

}  // namespace felthand

#endif  // CARD_GAME_PLATFORM_H_
