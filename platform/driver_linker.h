// Binding the disk-wave driver image into the running program.
#ifndef PLATFORM_DRIVER_LINKER_H_
#define PLATFORM_DRIVER_LINKER_H_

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

class DriverLinker {
 public:
  virtual ~DriverLinker() = default;
  // Binds the image stored at `hostPath`. All or nothing: an image that
  // cannot be bound, or lacks the entry, is an error and nothing stays bound.
  virtual Status link(const std::string& hostPath,
                      std::unique_ptr<DriverImage>* image) = 0;
};

}  // namespace platform

#endif  // PLATFORM_DRIVER_LINKER_H_
