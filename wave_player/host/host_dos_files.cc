// DOS names on the host: "\" becomes a separator and every part matches a
// directory entry regardless of letter case.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "platform/ascii_case.h"
#include "wave_player/host/host_sndout_services.h"

namespace platform {
namespace {

// The entry of `directory` that `part` names: the exact spelling when it
// exists, else the first (in byte order) that differs only in letter case.
bool matchPart(const std::string& directory, const std::string& part,
               std::string* entry) {
  // The spelling as given is tried first with lstat, so it wins over case variants; `directory` is
  // empty or ends in a slash, so joining needs no separator.
  std::string exact = directory + part;
  struct stat info;
  if (lstat(exact.c_str(), &info) == 0) {
    *entry = part;
    return true;
  }
  DIR* dir = opendir(directory.empty() ? "." : directory.c_str());
  if (dir == nullptr) return false;
  std::vector<std::string> candidates;
  while (struct dirent* d = readdir(dir)) {
    // Every entry equal but for ASCII case is kept, so the choice below does not depend on
    // readdir's order.
    if (equalIgnoringAsciiCase(part, d->d_name))
      candidates.emplace_back(d->d_name);
  }
  closedir(dir);
  // When any matched, the smallest in byte order is taken: with exact.WAV and EXACT.WAV present,
  // "Exact.wav" gives EXACT.WAV.
  if (candidates.empty()) return false;
  *entry = *std::min_element(candidates.begin(), candidates.end());
  return true;
}

class HostDosFiles : public DosFiles {
 public:
  bool findFile(const std::string& dosName, std::string* hostPath) override {
    // A NUL would cut short the C string passed to the system calls, so such names are refused,
    // like an empty one.
    if (dosName.empty() || dosName.find('\0') != std::string::npos) {
      return false;
    }
    std::vector<std::string> parts;
    std::string current;
    // Both backslash and slash split, and nothing is collapsed: two separators in a row give an
    // empty part, and a leading one gives an empty first part, which makes the path absolute.
    for (char c : dosName) {
      if (c == '\\' || c == '/') {
        parts.push_back(current);
        current.clear();
      } else {
        current += c;
      }
    }
    parts.push_back(current);
    std::string path;
    for (std::size_t i = 0; i < parts.size(); ++i) {
      const std::string& part = parts[i];
      bool last = i + 1 == parts.size();
      if (part.empty() || part == "." || part == "..") {
        if (last) return false;  // a directory, never a file
        path += part + "/";
        continue;
      }
      std::string entry;
      if (!matchPart(path, part, &entry)) return false;
      path += entry;
      if (!last) path += "/";
    }
    struct stat info;
    // stat follows links and must reach a regular file, so directories, FIFOs and devices are
    // refused even though their names matched.
    if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
      return false;
    }
    *hostPath = path;
    return true;
  }

  Status open(const std::string& hostPath, int* handle) override {
    // O_NONBLOCK keeps a pipe put in place of the file from hanging the open.
    int fd = ::open(hostPath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return Status::error("cannot open " + hostPath, errno);
    struct stat info;
    // Checked on the open descriptor, so the object tested is the one opened; anything but a
    // regular file is closed and refused.
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
      ::close(fd);
      return Status::error(hostPath + " is not an ordinary file", EACCES);
    }
    // Clearing non-blocking mode makes later reads wait for data as ordinary reads do.
    int flags = fcntl(fd, F_GETFL);
    fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    *handle = fd;
    return Status::ok();
  }

  Status length(int handle, std::uint64_t* bytes) override {
    struct stat info;
    if (fstat(handle, &info) != 0) return Status::error("fstat", errno);
    *bytes = static_cast<std::uint64_t>(info.st_size);
    return Status::ok();
  }

  Status read(int handle, void* buffer, std::size_t size) override {
    char* at = static_cast<char*>(buffer);
    while (size > 0) {
      ssize_t n = ::read(handle, at, size);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return Status::error("read", errno);
      // End of file before `size` bytes is an error, so a partly filled buffer never reports
      // success.
      if (n == 0) return Status::error("file shorter than expected", EIO);
      at += n;
      size -= static_cast<std::size_t>(n);
    }
    return Status::ok();
  }

  Status rewind(int handle) override {
    // lseek returns the new offset, so 0 alone means the move to the start worked.
    if (lseek(handle, 0, SEEK_SET) != 0) return Status::error("lseek", errno);
    return Status::ok();
  }

  Status close(int handle) override {
    if (::close(handle) != 0) return Status::error("close", errno);
    return Status::ok();
  }
};

}  // namespace

std::unique_ptr<DosFiles> newHostDosFiles() {
  return std::make_unique<HostDosFiles>();
}

}  // namespace platform
