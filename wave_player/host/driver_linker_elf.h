// What binding a driver image with the host's loader would read of it, told
// from its bytes before the loader sees them: the loader maps the image's
// segments straight from the file, and a segment past the end of a
// cut-short file kills the program with SIGBUS on first touch.
#ifndef WAVE_PLAYER_HOST_DRIVER_LINKER_ELF_H_
#define WAVE_PLAYER_HOST_DRIVER_LINKER_ELF_H_

#include <cstddef>
#include <cstdint>

#include "platform/status.h"

namespace platform {

// Checks that the `size` bytes at `bytes`, the start of an image, hold the
// header of a shared object for this machine whose program headers lie
// within them, and sets `*loadedEnd` to the offset just past the last byte
// any loadable segment takes from the file. An error's message says in a few
// words why the image cannot be a driver here.
Status inspectDriverImage(const void* bytes, std::size_t size,
                          std::uint64_t* loadedEnd);

// Whether the image, one inspectDriverImage accepted, asks the loader to
// bind every function it calls when it is loaded (linked with -z now).
bool driverBindsAtLoad(const void* bytes, std::size_t size);

}  // namespace platform

#endif  // WAVE_PLAYER_HOST_DRIVER_LINKER_ELF_H_
