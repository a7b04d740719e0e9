// Fakes of the wave player's own host services (wave_player/host/): DOS
// memory, DOS files and the instance guard. Each records what the core did
// with it. The services both programs use are faked in tests/fake_host.h.
#ifndef WAVE_PLAYER_TESTING_FAKE_DOS_HOST_H_
#define WAVE_PLAYER_TESTING_FAKE_DOS_HOST_H_

#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "wave_player/host/dos_files.h"
#include "wave_player/host/instance_guard.h"
#include "wave_player/host/memory.h"

namespace fakes {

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

}  // namespace fakes

#endif  // WAVE_PLAYER_TESTING_FAKE_DOS_HOST_H_
