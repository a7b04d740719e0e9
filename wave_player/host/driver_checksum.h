// The checksum the build stamps into a driver image and sndout checks before
// the host loader sees the image: an image whose headers are whole but
// whose body is damaged would otherwise crash the loader itself.
#ifndef WAVE_PLAYER_HOST_DRIVER_CHECKSUM_H_
#define WAVE_PLAYER_HOST_DRIVER_CHECKSUM_H_

#include <cstddef>
#include <cstdint>

#include "platform/status.h"

namespace platform {

// The checksum of the `size` bytes at `bytes`, the loaded part of an image
// that inspectDriverImage accepted, whose checksum note keeps its value at
// `valueAt`. The value itself and the ELF header's fields about section
// headers, which the loader never reads and which stripping the image
// changes, count as zeros.
std::uint64_t driverChecksum(const void* bytes, std::size_t size,
                             std::size_t valueAt);

// The offset of the checksum value in the loaded part of an image that
// inspectDriverImage accepted; 0 when it carries no checksum note there.
std::size_t driverChecksumAt(const void* bytes, std::size_t size);

// Whether the loaded part holds the checksum it carries. An error's message
// says in a few words why not.
Status checkDriverChecksum(const void* bytes, std::size_t size);

// Writes the checksum of the loaded part into its note (the build's last
// step on a driver image).
Status stampDriverChecksum(void* bytes, std::size_t size);

}  // namespace platform

#endif  // WAVE_PLAYER_HOST_DRIVER_CHECKSUM_H_
