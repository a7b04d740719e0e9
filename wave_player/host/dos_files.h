// DOS file names on the host, and the files the wave player opens by them.
#ifndef WAVE_PLAYER_HOST_DOS_FILES_H_
#define WAVE_PLAYER_HOST_DOS_FILES_H_

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/status.h"

namespace platform {

class DosFiles {
 public:
  virtual ~DosFiles() = default;

  // Looks for an ordinary file by its DOS name: "\" and "/" separate the
  // parts, and each part matches a directory entry regardless of letter case
  // (an entry spelt exactly as given wins). Directories, devices and pipes
  // are never found. Returns false when there is no such file; otherwise
  // sets `*hostPath` to the path the host knows the file by.
  virtual bool findFile(const std::string& dosName, std::string* hostPath) = 0;

  // Opens an ordinary file for reading. `*handle` receives the host file
  // descriptor, which stays open until `close`.
  virtual Status open(const std::string& hostPath, int* handle) = 0;

  // The length of an open file in bytes.
  virtual Status length(int handle, std::uint64_t* bytes) = 0;

  // Reads exactly `size` bytes; a short file is an error.
  virtual Status read(int handle, void* buffer, std::size_t size) = 0;

  // Moves the file position back to the first byte.
  virtual Status rewind(int handle) = 0;

  virtual Status close(int handle) = 0;
};

}  // namespace platform

#endif  // WAVE_PLAYER_HOST_DOS_FILES_H_
