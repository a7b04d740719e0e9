// Descriptors 0, 1 and 2 as every program here expects them.
#ifndef PLATFORM_STANDARD_DESCRIPTORS_H_
#define PLATFORM_STANDARD_DESCRIPTORS_H_

#include "platform/status.h"

namespace platform {

// Opens /dev/null on each of standard input, output and error that is
// closed, and leaves open ones alone. Called first thing in main: a program
// started with one of them closed would otherwise get it back from its
// first open() (the terminal taking descriptor 2, say), and a child given
// "standard error" would write on that file or lose it.
Status openStandardDescriptors();

}  // namespace platform

#endif  // PLATFORM_STANDARD_DESCRIPTORS_H_
