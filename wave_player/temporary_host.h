// Stand-in host services for the wave player until the shared host platform
// is in place: standard output, the environment, a monotonic clock, a child
// process runner and a keyboard that reports no keys.
#ifndef WAVE_PLAYER_TEMPORARY_HOST_H_
#define WAVE_PLAYER_TEMPORARY_HOST_H_

#include "platform/clock.h"
#include "platform/command_interpreter.h"
#include "platform/console_channel.h"
#include "platform/environment.h"
#include "platform/keyboard.h"

namespace sndout {

class StdoutChannel : public platform::ConsoleChannel {
 public:
  platform::Status write(std::string_view bytes) override;
};

class ProcessEnvironment : public platform::Environment {
 public:
  std::optional<std::string> get(const std::string& name) override;
};

class MonotonicClock : public platform::Clock {
 public:
  std::int32_t hundredthsSinceMidnight() override;
  std::uint64_t monotonicMs() override;
  void sleepMs(std::uint64_t ms) override;
};

class ChildRunner : public platform::CommandInterpreter {
 public:
  platform::StartResult runCommandLine(std::string_view line) override;
  platform::StartResult runProgram(const std::string& program) override;
};

class NoKeys : public platform::Keyboard {
 public:
  std::string pollKey() override { return {}; }
  void waitForInput(int timeoutMs) override;
};

}  // namespace sndout

#endif  // WAVE_PLAYER_TEMPORARY_HOST_H_
