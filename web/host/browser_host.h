// The eight services of the game in a web page. Each call goes to the page's
// host object (web/site/host.js); waits hand the page back to the browser
// until a key, a button, a timer or the end of a clip resumes the program.
#ifndef WEB_HOST_BROWSER_HOST_H_
#define WEB_HOST_BROWSER_HOST_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/clock.h"
#include "platform/command_interpreter.h"
#include "platform/console_channel.h"
#include "platform/environment.h"
#include "platform/file_system.h"
#include "platform/joystick.h"
#include "platform/keyboard.h"
#include "platform/notices.h"
#include "platform/text_screen.h"

namespace web {

// The console stream, kept whole by the page (the log is fed from the
// utterances cut from it, not from here).
class BrowserConsoleChannel : public platform::ConsoleChannel {
 public:
  platform::Status write(std::string_view bytes) override;
};

// The table drawn as 25 rows of text, hidden from screen readers.
class BrowserTextScreen : public platform::TextScreen {
 public:
  platform::ScreenGrid& grid() override { return grid_; }
  void present() override;
  void beep() override;

 private:
  platform::ScreenGrid grid_;
  unsigned long drawnGeneration_ = ~0ul;
  int drawnRow_ = 0;
  int drawnColumn_ = 0;
  bool drawnCursorVisible_ = false;
};

class BrowserKeyboard : public platform::Keyboard {
 public:
  std::string pollKey() override;
  void waitForInput(int timeoutMs) override;
};

// Buttons 0 and 1 of the first gamepad, latched by the page at every tick.
class BrowserJoystick : public platform::Joystick {
 public:
  bool readButton(int button) override;
  // A press ends the page's wait for a key by itself: nobody needs to look.
  int pollIntervalMs() override { return -1; }
};

class BrowserClock : public platform::Clock {
 public:
  std::int32_t hundredthsSinceMidnight() override;
  std::uint64_t monotonicMs() override;
  void sleepMs(std::uint64_t ms) override;
};

// Clip commands play their clip in the page; anything else runs nothing.
class BrowserCommandInterpreter : public platform::CommandInterpreter {
 public:
  // The page's player gives no news: the listener hears nothing.
  platform::StartResult runCommandLine(
      std::string_view line,
      const platform::ChildNewsListener& listener) override;
  platform::StartResult runProgram(const std::string& program) override;
};

// A notice is an entry of the page's log of its own, where a screen reader
// follows the game.
class BrowserNotices : public platform::Notices {
 public:
  void show(std::string_view text) override;
  void report(std::string_view whole, std::string_view) override {
    show(whole);
  }
};

// felthand.cfg in the browser's storage; every other file fetched from the
// site, read only.
class BrowserFileSystem : public platform::FileSystem {
 public:
  platform::Status openForReading(
      const std::string& name,
      std::unique_ptr<platform::InputFile>* file) override;
  platform::Status replaceFile(const std::string& name,
                               std::string_view contents) override;
};

// No variables: the page has no process environment.
class BrowserEnvironment : public platform::Environment {
 public:
  std::optional<std::string> get(const std::string&) override {
    return std::nullopt;
  }
};

// The command tail chosen in the page's settings and address.
std::string pageCommandTail();

// Whether the page's voice setting is on.
bool pageWantsVoice();

// Tells the page that the game is over; `report` is the line of a failure,
// empty after a normal end.
void pageGameEnded(std::string_view report);

}  // namespace web

#endif  // WEB_HOST_BROWSER_HOST_H_
