/*
 * Opens ordinary files for reading and replaces a file's contents in one step. openForReading
 * opens without blocking, uses fstat to refuse anything but a regular file, then clears O_NONBLOCK
 * and hands the descriptor to a HostInputFile, which owns it and closes it when destroyed.
 * replaceFile writes the new contents to a hidden temporary file beside the target, gives it the
 * target's permissions, syncs and closes it, then renames it over the target, so a reader sees
 * either the old file or the whole new one.
 */
#include "platform/host_file_system.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/write_fully.h"

namespace platform {
namespace {

// Builds a message like "cannot open 'name': " plus strerror's text, keeping the errno as the
// status's host error.
Status errnoStatus(const std::string& what, const std::string& name,
                   int error) {
  return Status::error(what + " '" + name + "': " + std::strerror(error),
                       error);
}

class HostInputFile : public InputFile {
 public:
  explicit HostInputFile(int fd) : fd_(fd) {}
  ~HostInputFile() override { ::close(fd_); }

  // Retries on EINTR; success with a count of 0 means end of file.
  Status read(char* buffer, std::size_t size, std::size_t* count) override {
    for (;;) {
      ssize_t n = ::read(fd_, buffer, size);
      if (n >= 0) {
        *count = static_cast<std::size_t>(n);
        return Status::ok();
      }
      if (errno != EINTR) {
        *count = 0;
        int error = errno;
        return Status::error(
            std::string("read failed: ") + std::strerror(error), error);
      }
    }
  }

 private:
  int fd_;
};

// "a/b" gives "a", "/b" gives "/", and "b" gives "."; the temporary file must land in this folder
// so the later rename stays within one file system.
std::string folderOf(const std::string& name) {
  std::size_t slash = name.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return name.substr(0, slash);
}

std::string baseOf(const std::string& name) {
  std::size_t slash = name.rfind('/');
  return slash == std::string::npos ? name : name.substr(slash + 1);
}

}  // namespace

Status HostFileSystem::openForReading(const std::string& name,
                                      std::unique_ptr<InputFile>* file) {
  // O_NONBLOCK keeps the open from hanging on a FIFO or device before the type check refuses it;
  // O_NOCTTY keeps a terminal from becoming the controlling one.
  int fd = ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return errnoStatus("cannot open", name, errno);
  struct stat info;
  if (fstat(fd, &info) != 0) {
    int error = errno;
    ::close(fd);
    return errnoStatus("cannot open", name, error);
  }
  if (!S_ISREG(info.st_mode)) {
    ::close(fd);
    int error = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
    return errnoStatus("not an ordinary file", name, error);
  }
  int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  *file = std::make_unique<HostInputFile>(fd);
  return Status::ok();
}

Status HostFileSystem::replaceFile(const std::string& name,
                                   std::string_view contents) {
  std::string folder = folderOf(name);
  // For "save/game.dat" the pattern is "save/.game.dat.XXXXXX"; mkostemp rewrites the X's in
  // place, so it needs the writable, NUL-ended copy made next.
  std::string pattern = folder + "/." + baseOf(name) + ".XXXXXX";
  std::vector<char> temporary(pattern.begin(), pattern.end());
  temporary.push_back('\0');
  int fd = mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) return errnoStatus("cannot create a file beside", name, errno);

  // The new file gets the old one's permissions, or the usual ones a new
  // file gets under the current umask.
  struct stat old;
  mode_t mode;
  if (stat(name.c_str(), &old) == 0) {
    mode = old.st_mode & 07777;
  } else {
    // The umask can only be read by setting it, so it is set to 0 and put straight back.
    mode_t mask = umask(0);
    umask(mask);
    mode = 0666 & ~mask;
  }
  auto fail = [&](const char* what, int error) {
    ::close(fd);
    ::unlink(temporary.data());
    return errnoStatus(what, name, error);
  };
  if (fchmod(fd, mode) != 0) return fail("cannot set permissions of", errno);
  int writeError = writeEveryByte(fd, contents.data(), contents.size(), true);
  if (writeError != 0) return fail("cannot write", writeError);
  if (fsync(fd) != 0) return fail("cannot flush", errno);
  int closed = ::close(fd);
  if (closed != 0) {
    int error = errno;
    ::unlink(temporary.data());
    return errnoStatus("cannot write", name, error);
  }
  if (::rename(temporary.data(), name.c_str()) != 0) {
    int error = errno;
    ::unlink(temporary.data());
    return errnoStatus("cannot replace", name, error);
  }
  // Make the rename itself durable; a failure here loses nothing.
  int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    fsync(dir);
    ::close(dir);
  }
  return Status::ok();
}

}  // namespace platform
