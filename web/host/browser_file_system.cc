/*
 * Reading and replacing files through the page's host object. Reading waits for the page, which
 * copies the whole file into malloc'd heap memory; a MemoryFile then owns those bytes, serves them
 * in pieces and frees them. Replacing sends the whole new contents at once and turns the page's
 * answer into an errno status.
 */
#include <emscripten.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "web/host/browser_host.h"

namespace web {
namespace {

// The file's bytes in memory from malloc, their count in `*size`; null when
// the file is missing or cannot be had.
EM_ASYNC_JS(char*, pageReadFile, (const char* name, int* size), {
  const bytes = await Module.host.readFile(UTF8ToString(name));
  if (bytes == null) return 0;
  const at = _malloc(Math.max(bytes.length, 1));
  if (!at) return 0;
  HEAPU8.set(bytes, at);
  HEAP32[size >> 2] = bytes.length;
  return at;
});

// How the page's storage took a file.
enum PageWrite { kKept = 0, kStorageFull = 1, kReadOnly = 2 };

// Returns a PageWrite value; the switch below treats any number other than kKept or kStorageFull
// as read-only.
EM_JS(int, pageReplaceFile, (const char* name, const char* bytes, int size), {
  return Module.host.replaceFile(UTF8ToString(name),
                                 HEAPU8.slice(bytes, bytes + size));
});

// Owns the malloc'd bytes and frees them when destroyed; copying is deleted so they are freed only
// once.
class MemoryFile : public platform::InputFile {
 public:
  MemoryFile(char* bytes, std::size_t size) : bytes_(bytes), size_(size) {}
  ~MemoryFile() override { std::free(bytes_); }
  MemoryFile(const MemoryFile&) = delete;
  MemoryFile& operator=(const MemoryFile&) = delete;

  platform::Status read(char* buffer, std::size_t size,
                        std::size_t* count) override {
    // at_ never passes size_, so size_ - at_ cannot wrap: with size_ 10, at_ 8 and a request of 4,
    // two bytes are copied, and every later read gives a count of 0.
    std::size_t n = std::min(size, size_ - at_);
    if (n > 0) std::memcpy(buffer, bytes_ + at_, n);
    at_ += n;
    *count = n;
    return platform::Status::ok();
  }

 private:
  char* bytes_;
  std::size_t size_;
  std::size_t at_ = 0;
};

}  // namespace

platform::Status BrowserFileSystem::openForReading(
    const std::string& name, std::unique_ptr<platform::InputFile>* file) {
  int size = 0;
  // An empty file still comes back non-null, because the page allocates at least one byte, so only
  // a missing file or a failed allocation reaches the ENOENT branch.
  char* bytes = pageReadFile(name.c_str(), &size);
  if (bytes == nullptr) {
    return platform::Status::error(name + ": No such file or directory",
                                   ENOENT);
  }
  *file = std::make_unique<MemoryFile>(bytes, static_cast<std::size_t>(size));
  return platform::Status::ok();
}

platform::Status BrowserFileSystem::replaceFile(const std::string& name,
                                                std::string_view contents) {
  int error = 0;
  switch (pageReplaceFile(name.c_str(), contents.data(),
                          static_cast<int>(contents.size()))) {
    case kKept:
      return platform::Status::ok();
    case kStorageFull:
      error = ENOSPC;
      break;
    default:  // kReadOnly: a file of the site
      error = EROFS;
      break;
  }
  // The message is the C library's text for the code and, unlike the missing-file error, carries
  // no file name.
  return platform::Status::error(std::strerror(error), error);
}

}  // namespace web
