// Test-only fakes of the platform services for the card table's tests: a
// virtual clock in milliseconds, scripted or random keys and buttons, and a
// transcript of what reached the console channel, with clips and beeps
// marked in it.
#ifndef CARD_GAME_TABLE_TABLE_FAKES_H_
#define CARD_GAME_TABLE_TABLE_FAKES_H_

#include <algorithm>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "card_game/game.h"

namespace felthand::table_testing {

// Thrown when a test waits for input that will never come.
struct OutOfInput : std::runtime_error {
  OutOfInput() : std::runtime_error("the test ran out of keys") {}
};

class VirtualClock : public platform::Clock {
 public:
  std::int32_t hundredthsSinceMidnight() override {
    return static_cast<std::int32_t>((startHundredths + nowMs / 10) % 8640000);
  }
  std::uint64_t monotonicMs() override { return nowMs; }
  void sleepMs(std::uint64_t ms) override { nowMs += ms; }

  std::int64_t startHundredths = 12 * 3600 * 100;  // 12:00:00.00
  std::uint64_t nowMs = 0;
};

class ScriptedJoystick : public platform::Joystick {
 public:
  bool readButton(int button) override {
    if (pressFor) return pressFor(button);
    bool& latch = button == 1 ? latch1 : latch2;
    bool was = latch;
    latch = false;
    return was;
  }
  int pollIntervalMs() override { return 20; }

  bool latch1 = false;
  bool latch2 = false;
  std::function<bool(int)> pressFor;  // replaces the latches when set
};

// Scripted input. An entry with time 0 is typed the next time the game
// waits for input (so the discard before a prompt does not take it); an
// entry with a time is typed at that virtual time. The entries "[b1]",
// "[b2]" and "[b12]" press joystick buttons instead of keys. When the
// script is used up, `generator` makes up keys, else a wait throws.
class ScriptedKeyboard : public platform::Keyboard {
 public:
  ScriptedKeyboard(VirtualClock& clock, ScriptedJoystick& joystick)
      : clock_(clock), joystick_(joystick) {}

  std::string pollKey() override {
    while (!keys.empty()) {
      const auto& [atMs, text] = keys.front();
      const bool typed = atMs == 0 ? armed_ : atMs <= clock_.nowMs;
      if (!typed) break;
      std::string key = text;
      keys.pop_front();
      armed_ = false;
      if (key == "[b1]" || key == "[b2]" || key == "[b12]") {
        joystick_.latch1 = key != "[b2]";
        joystick_.latch2 = key != "[b1]";
        return "";
      }
      return key;
    }
    if (keys.empty() && generator) return generator();
    return "";
  }
  void waitForInput(int timeoutMs) override {
    ++waits;
    if (!keys.empty()) {
      armed_ = true;
      std::uint64_t next = std::max(keys.front().first, clock_.nowMs);
      if (timeoutMs >= 0) {
        next = std::min<std::uint64_t>(next, clock_.nowMs + timeoutMs);
      }
      clock_.nowMs = next;
      return;
    }
    if (generator) {
      clock_.nowMs += timeoutMs >= 0 ? std::min(timeoutMs, 50) : 50;
      return;
    }
    throw OutOfInput();
  }

  // Each character one key, typed when the game waits.
  void type(const std::string& text) {
    for (char c : text) keys.emplace_back(0, std::string(1, c));
  }
  // One key text (or button entry), at a virtual time or when the game
  // waits.
  void press(const std::string& keyText, std::uint64_t atMs = 0) {
    keys.emplace_back(atMs, keyText);
  }

  std::deque<std::pair<std::uint64_t, std::string>> keys;
  std::function<std::string()> generator;
  int waits = 0;

 private:
  VirtualClock& clock_;
  ScriptedJoystick& joystick_;
  bool armed_ = false;
};

// Everything the game wrote, in order: console bytes as they were, clips as
// "[clip:name]", beeps as "[beep]".
struct Transcript {
  std::string text;
  std::vector<std::string> clips;
  std::vector<std::uint64_t> beepTimesMs;
  bool record = true;
  VirtualClock* clock = nullptr;
};

class RecordingScreen : public platform::TextScreen {
 public:
  explicit RecordingScreen(Transcript& log) : log_(log) {}
  platform::ScreenGrid& grid() override { return grid_; }
  void present() override {}
  void beep() override {
    if (!log_.record) return;
    log_.beepTimesMs.push_back(log_.clock ? log_.clock->nowMs : 0);
    log_.text += "[beep]";
  }

 private:
  platform::ScreenGrid grid_;
  Transcript& log_;
};

class RecordingConsole : public platform::ConsoleChannel {
 public:
  explicit RecordingConsole(Transcript& log) : log_(log) {}
  platform::Status write(std::string_view bytes) override {
    if (log_.record) log_.text += bytes;
    return platform::Status::ok();
  }

 private:
  Transcript& log_;
};

// Takes the clip name out of "<player command> <clip>.wav > nul".
class RecordingInterpreter : public platform::CommandInterpreter {
 public:
  explicit RecordingInterpreter(Transcript& log) : log_(log) {}
  platform::StartResult runCommandLine(std::string_view line) override {
    std::string text(line);
    std::size_t end = text.rfind(".wav");
    std::size_t start = text.rfind(' ', end) + 1;
    std::string clip = text.substr(start, end - start);
    if (log_.record) {
      log_.clips.push_back(clip);
      log_.text += "[clip:" + clip + "]";
    }
    return {};
  }
  platform::StartResult runProgram(const std::string&) override { return {}; }

 private:
  Transcript& log_;
};

class NoFiles : public platform::FileSystem {
 public:
  platform::Status openForReading(
      const std::string& name, std::unique_ptr<platform::InputFile>*) override {
    return platform::Status::error("no such file: " + name, 2);
  }
  platform::Status replaceFile(const std::string&, std::string_view) override {
    return platform::Status::ok();
  }
};

class EmptyEnvironment : public platform::Environment {
 public:
  std::optional<std::string> get(const std::string&) override {
    return std::nullopt;
  }
};

// A game wired to the fakes above, with the card names loaded, one deck,
// player 1 chosen and speaking of repeated information on.
struct TableFixture {
  TableFixture()
      : keyboard(clock, joystick),
        screen(log),
        console(log),
        interpreter(log),
        services{screen, console,     keyboard, joystick,
                 clock,  interpreter, files,    environment},
        game(services) {
    log.clock = &clock;
    game.sound.playerCommand = "sndout /q";
    loadCardNames(game.shoe);
    setDeckCount(game, 1);
  }

  VirtualClock clock;
  ScriptedJoystick joystick;
  ScriptedKeyboard keyboard;
  Transcript log;
  RecordingScreen screen;
  RecordingConsole console;
  RecordingInterpreter interpreter;
  NoFiles files;
  EmptyEnvironment environment;
  Platform services;
  Game game;
};

}  // namespace felthand::table_testing

#endif  // CARD_GAME_TABLE_TABLE_FAKES_H_
