// Files in the current directory.
#ifndef PLATFORM_HOST_FILE_SYSTEM_H_
#define PLATFORM_HOST_FILE_SYSTEM_H_

#include <memory>
#include <string>
#include <string_view>

#include "platform/file_system.h"

namespace platform {

class HostFileSystem : public FileSystem {
 public:
  // Opens ordinary files only. The open never waits (a FIFO cannot hold it
  // up) and anything but an ordinary file is refused.
  Status openForReading(const std::string& name,
                        std::unique_ptr<InputFile>* file) override;
  // Writes a temporary file beside the target, flushes it to the disk and
  // renames it over the target; on any failure the temporary is removed,
  // the target is left as it was and the errno is in the Status.
  Status replaceFile(const std::string& name,
                     std::string_view contents) override;
};

}  // namespace platform

#endif  // PLATFORM_HOST_FILE_SYSTEM_H_
