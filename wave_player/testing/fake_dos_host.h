// Fakes of the host services for the wave player's tests. Each records what
// the core did with it; the clock is virtual and moves only when the core
// waits or a test moves it.
#ifndef WAVE_PLAYER_TESTING_FAKES_H_
#define WAVE_PLAYER_TESTING_FAKES_H_

#include <algorithm>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/command_interpreter.h"
#include "platform/console_channel.h"
#include "wave_player/host/dos_files.h"
#include "wave_player/host/driver_linker.h"
#include "wave_player/host/instance_guard.h"
#include "platform/keyboard.h"
#include "wave_player/host/memory.h"
#include "tests/fake_environment.h"

namespace sndout::testing {

class FakeOutput : public platform::ConsoleChannel {
 public:
  platform::Status write(std::string_view bytes) override {
    text.append(bytes);
    return platform::Status::ok();
  }
  std::string text;
};

class FakeClock : public platform::Clock {
 public:
  std::int32_t hundredthsSinceMidnight() override { return 0; }
  // From read number `unavailableFromRead` on (1 is the first), the reading
  // is 2^32 - 1 ms after the first: no time available.
  std::uint64_t monotonicMs() override {
    ++reads;
    if (unavailableFromRead != 0 && reads >= unavailableFromRead) {
      return 1000 + 0xFFFFFFFFull;
    }
    return nowMs;
  }
  void sleepMs(std::uint64_t ms) override { nowMs += ms; }
  std::uint64_t nowMs = 1000;
  int reads = 0;
  int unavailableFromRead = 0;
};

// Keys arrive at given virtual times; waiting moves the clock forward.
class FakeKeyboard : public platform::Keyboard {
 public:
  explicit FakeKeyboard(FakeClock& clock) : clock_(clock) {}
  std::string pollKey() override {
    if (keys.empty() || keys.front().first > clock_.nowMs) return {};
    std::string key = keys.front().second;
    keys.pop_front();
    return key;
  }
  void waitForInput(int timeoutMs) override {
    ++waits;
    if (timeoutMs < 0) {
      ++unlimitedWaits;
      if (keys.empty()) throw std::runtime_error("waits for a key forever");
      if (keys.front().first > clock_.nowMs) clock_.nowMs = keys.front().first;
      return;
    }
    std::uint64_t until = clock_.nowMs + static_cast<std::uint64_t>(timeoutMs);
    if (!keys.empty() && keys.front().first < until &&
        keys.front().first > clock_.nowMs) {
      until = keys.front().first;
    }
    clock_.nowMs = std::max(clock_.nowMs, until);
    if (onWait) onWait();
  }
  std::deque<std::pair<std::uint64_t, std::string>> keys;  // time, key
  std::function<void()> onWait;
  int waits = 0;
  int unlimitedWaits = 0;

 private:
  FakeClock& clock_;
};

class FakeInterpreter : public platform::CommandInterpreter {
 public:
  platform::StartResult runCommandLine(std::string_view line) override {
    calls.push_back("command:" + std::string(line));
    if (onRun) onRun();
    return result;
  }
  platform::StartResult runProgram(const std::string& program) override {
    calls.push_back("program:" + program);
    if (onRun) onRun();
    return result;
  }
  std::vector<std::string> calls;
  platform::StartResult result;
  std::function<void()> onRun;
};

using FakeEnvironment = fakes::FakeEnvironment;

// Blocks at chosen physical addresses; a request can be made to fail.
class FakeMemory : public platform::MemoryAllocator {
 public:
  bool allocate(std::uint32_t paragraphs,
                platform::MemoryBlock* block) override {
    requests.push_back(paragraphs);
    if (failAtRequest == static_cast<int>(requests.size())) return false;
    auto storage = std::make_unique<std::vector<char>>(
        static_cast<std::size_t>(paragraphs) * 16 + 16);
    block->data = storage->data();
    block->paragraphs = paragraphs;
    block->address = nextAddress.empty() ? 0x30000 : nextAddress.front();
    if (!nextAddress.empty()) nextAddress.pop_front();
    live[block->data] = std::move(storage);
    return true;
  }
  void release(const platform::MemoryBlock& block) override {
    if (live.erase(block.data) != 1) ++badReleases;
  }
  std::vector<std::uint32_t> requests;
  std::deque<std::uint32_t> nextAddress;
  int failAtRequest = 0;  // 1-based request number that fails; 0 none
  std::map<void*, std::unique_ptr<std::vector<char>>> live;
  int badReleases = 0;
};

// Files by DOS name; the host path is the name in lower case.
class FakeFiles : public platform::DosFiles {
 public:
  bool findFile(const std::string& dosName, std::string* hostPath) override {
    searched.push_back(dosName);
    auto it = contents.find(dosName);
    if (it == contents.end()) return false;
    *hostPath = "host:" + dosName;
    return true;
  }
  platform::Status open(const std::string& hostPath, int* handle) override {
    if (failOpen) return platform::Status::error("open", 13);
    *handle = nextHandle++;
    openFiles[*handle] = hostPath.substr(5);
    return platform::Status::ok();
  }
  platform::Status length(int handle, std::uint64_t* bytes) override {
    *bytes = contents[openFiles[handle]].size();
    return platform::Status::ok();
  }
  platform::Status read(int, void*, std::size_t size) override {
    readSizes.push_back(size);
    if (failRead) return platform::Status::error("read", 5);
    return platform::Status::ok();
  }
  platform::Status rewind(int handle) override {
    rewound.push_back(handle);
    if (openFiles[handle] == failRewindOf) {
      return platform::Status::error("rewind", 29);
    }
    return platform::Status::ok();
  }
  platform::Status close(int handle) override {
    if (openFiles.erase(handle) != 1) return platform::Status::error("bad", 9);
    if (failClose) return platform::Status::error("close", 5);
    return platform::Status::ok();
  }
  std::map<std::string, std::string> contents;  // DOS name -> bytes
  std::map<int, std::string> openFiles;
  std::vector<std::string> searched;
  std::vector<std::size_t> readSizes;
  std::vector<int> rewound;
  int nextHandle = 5;
  bool failOpen = false;
  bool failRead = false;
  std::string failRewindOf;  // the DOS name of a file that cannot rewind
  bool failClose = false;
};

class FakeGuard : public platform::InstanceGuard {
 public:
  bool earlierInstanceWaiting() override { return waiting; }
  bool waiting = false;
};

}  // namespace sndout::testing

#endif  // WAVE_PLAYER_TESTING_FAKES_H_
