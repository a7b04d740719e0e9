// The driver linker and the ancestor walk.
#include "wave_player/host/host_sndout_services.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "wave_player/host/driver_linker_elf.h"

namespace platform {
namespace {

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
    // dlopen looks along the library path for a name without a slash.
    std::string path =
        hostPath.find('/') == std::string::npos ? "./" + hostPath : hostPath;
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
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
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)),
                   std::istreambuf_iterator<char>());
  // The command name in parentheses may hold blanks and parentheses; the
  // fields after the last ")" are state, then the parent.
  std::size_t close = text.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream fields(text.substr(close + 1));
  std::string state;
  long parent = 0;
  fields >> state >> parent;
  return fields ? parent : 0;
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
