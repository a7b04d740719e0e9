// Included before every source of the engine when it is built for the page:
// the C++ library of that toolchain lacks from_chars for double, which the
// engine reads numerals with. Newer libraries have it and take nothing from
// here.
#ifndef WEB_HOST_OLD_LIBCXX_FROM_CHARS_H_
#define WEB_HOST_OLD_LIBCXX_FROM_CHARS_H_

#include <charconv>
#include <version>

#include "web/host/fixed_from_chars.h"

#if defined(_LIBCPP_VERSION) && _LIBCPP_VERSION < 170000 && \
    !defined(__cpp_lib_to_chars)
namespace std {
// Only the fixed format is read this way: it is the only one the engine
// asks for, and any other ends the program rather than reading wrongly.
inline from_chars_result from_chars(const char* first, const char* last,
                                    double& value, chars_format format) {
  if (format != chars_format::fixed) __builtin_trap();
  return web::fixedFromChars(first, last, value);
}
}  // namespace std
#endif

#endif  // WEB_HOST_OLD_LIBCXX_FROM_CHARS_H_
