// Binding the disk-wave driver image into the running program.
#ifndef WAVE_PLAYER_HOST_DRIVER_LINKER_H_
#define WAVE_PLAYER_HOST_DRIVER_LINKER_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "driver/ovwdsk_abi.h"
#include "platform/status.h"

namespace platform {

// A driver bound into the program; destroying it unbinds the image.
class DriverImage {
 public:
  virtual ~DriverImage() = default;
  // One call of the driver's entry with the register record; returns AX.
  virtual std::uint16_t call(OvwdskRegisters* registers) = 0;
};

// How much of an image's start suffices to tell how long its loaded part is.
constexpr std::size_t kDriverHeadBytes = 4096;

class DriverLinker {
 public:
  virtual ~DriverLinker() = default;
  // The bytes an image needs from its start, told from its first `size`
  // bytes (`head`, at most kDriverHeadBytes are looked at). An error, its
  // message saying why in a few words, for what cannot be a driver here.
  virtual Status loadedLength(const void* head, std::size_t size,
                              std::uint64_t* length) = 0;
  // Binds the image stored at `hostPath`, whose first `size` bytes were read
  // to `bytes`; they are checked first, and an image whose loaded part they
  // do not hold whole is refused before the host loader touches it. All or
  // nothing: an image that cannot be bound, or lacks the entry, is an error
  // (its message saying why) and nothing stays bound.
  virtual Status link(const std::string& hostPath, const void* bytes,
                      std::size_t size,
                      std::unique_ptr<DriverImage>* image) = 0;
};

}  // namespace platform

#endif  // WAVE_PLAYER_HOST_DRIVER_LINKER_H_
