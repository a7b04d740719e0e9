// The one loop that hands every byte to write(2).
#ifndef PLATFORM_WRITE_FULLY_H_
#define PLATFORM_WRITE_FULLY_H_

#include <cstddef>
#include <string_view>

#include "platform/status.h"

namespace platform {

// Writes all `size` bytes to `fd`, carrying on after partial writes and
// EINTR. A descriptor that another program sharing it left non-blocking may
// take nothing for a while: with `waitWhenFull` the write waits in poll(2)
// until it takes bytes again; without, that ends the write (a signal handler
// must not hang on a terminal that stopped reading). Returns 0, or the errno
// that ended the write. Async-signal-safe.
int writeEveryByte(int fd, const char* bytes, std::size_t size,
                   bool waitWhenFull);

// writeEveryByte waiting when full, for the console: an error says "console
// write failed: " and the reason, which the player is told.
Status writeFully(int fd, std::string_view bytes);

}  // namespace platform

#endif  // PLATFORM_WRITE_FULLY_H_
