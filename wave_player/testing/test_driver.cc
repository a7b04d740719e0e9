// A disk-wave driver for the wave player's tests. It plays nothing: each
// answer comes from an environment variable the test sets, and every call is
// appended to the log file named by TESTDRV_LOG, one line per call.
//
//   TESTDRV_VERSION      version stored by function 1 (default 0x0305)
//   TESTDRV_VERSION_AX   result of function 1 (default 0)
//   TESTDRV_SETTINGS_AX  result of function 0, the error bits (default 0)
//   TESTDRV_INIT_AX      result of function 3 (default 0)
//   TESTDRV_START_AX     result of function 11 (default 0)
//   TESTDRV_ERROR        AX of function 6, the driver error code (default 0)
//   TESTDRV_DOS_ERROR    DX of function 6, the DOS error code (default 0)
//   TESTDRV_PLAY_MS      how long output lasts after a start; 0 (default)
//                        ends it before the start returns
//   TESTDRV_LOG_CORE_LIMIT  when set, the first line tells the core size
//                        limit the driver was loaded with
#include <dlfcn.h>
#include <limits.h>
#include <linux/futex.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#include "driver/driver_codes.h"
#include "driver/ovwdsk_abi.h"

namespace {

unsigned long setting(const char* name, unsigned long fallback) {
  const char* value = std::getenv(name);
  return value && *value ? std::strtoul(value, nullptr, 0) : fallback;
}

void log(const std::string& line) {
  const char* path = std::getenv("TESTDRV_LOG");
  if (path == nullptr) return;
  if (FILE* f = std::fopen(path, "a")) {
    std::fprintf(f, "%s\n", line.c_str());
    std::fclose(f);
  }
}

std::string fileOf(int fd) {
  char link[64];
  char target[PATH_MAX];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  ssize_t n = readlink(link, target, sizeof target - 1);
  if (n < 0) return "(not open)";
  target[n] = '\0';
  const char* slash = strrchr(target, '/');
  return slash ? slash + 1 : target;
}

uint16_t* statusWord = nullptr;
std::mutex mutex;
std::condition_variable wake;
bool stopAsked = false;
std::thread player;

// As the real driver does: the store, then a wake of the futex at the
// aligned 32-bit word that holds the status word.
void storeStatus(uint16_t value) {
  std::atomic_ref<uint16_t>(*statusWord)
      .store(value, std::memory_order_release);
  syscall(SYS_futex, reinterpret_cast<uintptr_t>(statusWord) & ~uintptr_t{3},
          FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
}

void endOutputAfter(unsigned long ms) {
  std::unique_lock<std::mutex> lock(mutex);
  wake.wait_for(lock, std::chrono::milliseconds(ms), [] { return stopAsked; });
  storeStatus(0);
}

// The wave player loads the driver with cores turned off; the test that
// checks that asks for this line.
__attribute__((constructor)) void logCoreLimit() {
  if (std::getenv("TESTDRV_LOG_CORE_LIMIT") == nullptr) return;
  rlimit core{};
  getrlimit(RLIMIT_CORE, &core);
  log("loaded core-limit=" + std::to_string(core.rlim_cur));
}

}  // namespace

extern "C" __attribute__((visibility("default"))) uint16_t ovwdsk_call(
    OvwdskRegisters* r) {
  char line[256];
  switch (r->function) {
    case OVWDSK_SET_SETTINGS:
      log(std::string("0 settings=[") + static_cast<const char*>(r->address) +
          "]");
      return static_cast<uint16_t>(setting("TESTDRV_SETTINGS_AX", 0));
    case OVWDSK_QUERY_VERSION: {
      // Which copy of the driver answers: the folder it was loaded from.
      Dl_info info{};
      dladdr(reinterpret_cast<void*>(&ovwdsk_call), &info);
      std::string image = info.dli_fname ? info.dli_fname : "?";
      std::snprintf(line, sizeof line, "1 cx=%u from=", r->cx);
      log(line + image.substr(0, image.rfind('/') + 1));
    }
      *static_cast<uint32_t*>(r->address) = static_cast<uint32_t>(
          setting("TESTDRV_VERSION", ovwdsk::kDriverVersion));
      return static_cast<uint16_t>(setting("TESTDRV_VERSION_AX", 0));
    case OVWDSK_SET_DISK_BUFFER:
      // Touching every byte shows a buffer shorter than announced.
      memset(r->address, 0x55, static_cast<size_t>(r->cx) * 4096);
      std::snprintf(line, sizeof line, "2 si=%u cx=%u", r->si, r->cx);
      log(line);
      return 0;
    case OVWDSK_INITIALISE:
      log("3");
      return static_cast<uint16_t>(setting("TESTDRV_INIT_AX", 0));
    case OVWDSK_TERMINATE:
      log("4");
      if (player.joinable()) player.join();
      return 0;
    case OVWDSK_SET_DMA_BUFFER: {
      memset(r->address, 0x55, static_cast<size_t>(r->cx) * 4096);
      uint32_t physical = (static_cast<uint32_t>(r->dx) << 16) | r->ax;
      bool within = (physical & 0xFFFF) + r->cx * 4096u <= 0x10000u;
      std::snprintf(line, sizeof line, "5 si=%u cx=%u %s", r->si, r->cx,
                    within ? "within-64k" : "crosses-64k");
      log(line);
      return 0;
    }
    case OVWDSK_GET_ERROR:
      log("6");
      r->dx = static_cast<uint16_t>(setting("TESTDRV_DOS_ERROR", 0));
      return static_cast<uint16_t>(setting("TESTDRV_ERROR", 0));
    case OVWDSK_SET_STATUS_ADDRESS:
      std::snprintf(line, sizeof line, "8 si=%u cx=%u", r->si, r->cx);
      log(line);
      statusWord = static_cast<uint16_t*>(r->address);
      return 0;
    case OVWDSK_START_OUTPUT: {
      std::snprintf(line, sizeof line, "11 dx=%u file=%s", r->dx,
                    fileOf(r->ax).c_str());
      log(line);
      uint16_t result = static_cast<uint16_t>(setting("TESTDRV_START_AX", 0));
      unsigned long ms = setting("TESTDRV_PLAY_MS", 0);
      if (result == 0 && ms > 0 && statusWord != nullptr) {
        storeStatus(1);
        player = std::thread(endOutputAfter, ms);
      }
      return result;
    }
    case OVWDSK_PAUSE:
    case OVWDSK_CONTINUE:
      std::snprintf(line, sizeof line, "%u", r->function);
      log(line);
      return 0;
    case OVWDSK_STOP: {
      log("15");
      std::lock_guard<std::mutex> lock(mutex);
      stopAsked = true;
      wake.notify_all();
      return 0;
    }
    default:
      std::snprintf(line, sizeof line, "unknown %u", r->function);
      log(line);
      return 0xFFFF;
  }
}
