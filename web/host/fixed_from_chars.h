// Reading a fixed-format decimal number (digits with an optional point, no
// exponent) as std::from_chars does with std::chars_format::fixed, for a C++
// library that has no floating-point from_chars.
#ifndef WEB_HOST_FIXED_FROM_CHARS_H_
#define WEB_HOST_FIXED_FROM_CHARS_H_

#include <charconv>

namespace web {

// Reads the longest numeral at `first`: an optional '-', digits, an
// optional point and digits, with at least one digit. On success `value`
// holds the nearest double and `ptr` points past the numeral; a numeral
// beyond the range of a double gives result_out_of_range and leaves
// `value` alone, as does a missing numeral (invalid_argument, `ptr` at
// `first`).
std::from_chars_result fixedFromChars(const char* first, const char* last,
                                      double& value);

}  // namespace web

#endif  // WEB_HOST_FIXED_FROM_CHARS_H_
