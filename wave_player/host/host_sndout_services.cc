// The driver linker and the ancestor walk.
#include "wave_player/host/host_sndout_services.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "wave_player/host/driver_checksum.h"
#include "wave_player/host/driver_linker_elf.h"

namespace platform {
namespace {

// dlopen with the core size limit at 0: should the loader or the driver's
// own start-up crash all the same, it leaves no core file of the player's
// size in the game folder at every clip. The limit is put back for the
// shells and commands the player starts later.
void* openWithoutCore(const std::string& path, int flags) {
  rlimit core{};
  const bool known = getrlimit(RLIMIT_CORE, &core) == 0;
  if (known) {
    rlimit none = core;
    none.rlim_cur = 0;
    setrlimit(RLIMIT_CORE, &none);
  }
  void* handle = dlopen(path.c_str(), flags);
  if (known) setrlimit(RLIMIT_CORE, &core);
  return handle;
}

class HostDriverImage : public DriverImage {
 public:
  HostDriverImage(void* handle, OvwdskEntry entry)
      : handle_(handle), entry_(entry) {}
  ~HostDriverImage() override { dlclose(handle_); }
  std::uint16_t call(OvwdskRegisters* registers) override {
    return entry_(registers);
  }

 private:
  void* handle_;
  OvwdskEntry entry_;
};

class HostDriverLinker : public DriverLinker {
 public:
  Status loadedLength(const void* head, std::size_t size,
                      std::uint64_t* length) override {
    return inspectDriverImage(head, size, length);
  }

  Status link(const std::string& hostPath, const void* bytes, std::size_t size,
              std::unique_ptr<DriverImage>* image) override {
    std::uint64_t loadedEnd = 0;
    Status checked = inspectDriverImage(bytes, size, &loadedEnd);
    if (!checked.isOk()) return checked;
    if (loadedEnd > size) {
      return Status::error("it is cut short (" + std::to_string(size) + " of " +
                               std::to_string(loadedEnd) + " bytes)",
                           ENOEXEC);
    }
    // The loader trusts the image's body: a damaged one can crash it.
    Status summed = checkDriverChecksum(bytes, size);
    if (!summed.isOk()) return summed;
    // dlopen looks along the library path for a name without a slash.
    std::string path =
        hostPath.find('/') == std::string::npos ? "./" + hostPath : hostPath;
    // A driver that binds its own functions when loaded is loaded lazily:
    // the libraries it brings in (sound server, decoders, and theirs) then
    // bind as they ask, instead of all of their functions before the first
    // sound. Any other is bound whole, so that one lacking a function is
    // refused here either way.
    int binding = driverBindsAtLoad(bytes, size) ? RTLD_LAZY : RTLD_NOW;
    void* handle = openWithoutCore(path, binding | RTLD_LOCAL);
    if (handle == nullptr) {
      const char* why = dlerror();
      return Status::error(why ? why : "dlopen failed", ENOEXEC);
    }
    void* entry = dlsym(handle, OVWDSK_ENTRY_NAME);
    if (entry == nullptr) {
      dlclose(handle);
      return Status::error("it has no entry " OVWDSK_ENTRY_NAME, ENOEXEC);
    }
    *image = std::make_unique<HostDriverImage>(
        handle, reinterpret_cast<OvwdskEntry>(entry));
    return Status::ok();
  }
};

bool sameFile(const std::string& a, const struct stat& b) {
  struct stat info;
  return stat(a.c_str(), &info) == 0 && info.st_dev == b.st_dev &&
         info.st_ino == b.st_ino;
}

// The parent of `pid` from /proc/PID/stat; 0 when it cannot be read.
long parentOf(long pid) {
  // Read with plain calls: a stream would set up the C++ locale machinery,
  // which costs sndout more at every start than the whole walk.
  char path[32];
  const int length = std::snprintf(path, sizeof path, "/proc/%ld/stat", pid);
  if (length < 0 || static_cast<std::size_t>(length) >= sizeof path) return 0;
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  // The command name is at most 64 bytes; the fields up to the parent fit
  // well within this.
  char text[512];
  ssize_t size = read(fd, text, sizeof text - 1);
  close(fd);
  if (size <= 0) return 0;
  text[size] = '\0';
  // The command name in parentheses may hold blanks and parentheses; the
  // fields after the last ")" are state, then the parent.
  const char* close = std::strrchr(text, ')');
  if (close == nullptr) return 0;
  char state = 0;
  long parent = 0;
  return std::sscanf(close + 1, " %c %ld", &state, &parent) == 2 ? parent : 0;
}

class HostInstanceGuard : public InstanceGuard {
 public:
  bool earlierInstanceWaiting() override {
    struct stat self;
    if (stat("/proc/self/exe", &self) != 0) return false;
    long pid = parentOf(static_cast<long>(getpid()));
    // Each step goes up one generation; the bound only guards against a
    // chain read while processes come and go.
    for (int steps = 0; pid > 1 && steps < 4096; ++steps) {
      if (sameFile("/proc/" + std::to_string(pid) + "/exe", self)) return true;
      pid = parentOf(pid);
    }
    return false;
  }
};

}  // namespace

std::unique_ptr<DriverLinker> newHostDriverLinker() {
  return std::make_unique<HostDriverLinker>();
}

std::unique_ptr<InstanceGuard> newHostInstanceGuard() {
  return std::make_unique<HostInstanceGuard>();
}

}  // namespace platform
