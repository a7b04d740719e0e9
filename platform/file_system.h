// Files in the current directory.
#ifndef PLATFORM_FILE_SYSTEM_H_
#define PLATFORM_FILE_SYSTEM_H_

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "platform/status.h"

namespace platform {

class InputFile {
 public:
  virtual ~InputFile() = default;
  // Reads up to `size` bytes into `buffer`; sets `*count` to the number read,
  // 0 at the end of the file.
  virtual Status read(char* buffer, std::size_t size, std::size_t* count) = 0;
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // Opens a file for reading. Only ordinary files open; a directory or a
  // device is an error.
  virtual Status openForReading(const std::string& name,
                                std::unique_ptr<InputFile>* file) = 0;

  // Replaces the whole file with `contents`. Written to a temporary file in
  // the same folder and renamed over the old one, so a failed or
  // interrupted write never leaves half a file.
  virtual Status replaceFile(const std::string& name,
                             std::string_view contents) = 0;
};

}  // namespace platform

#endif  // PLATFORM_FILE_SYSTEM_H_
