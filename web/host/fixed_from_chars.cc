#include "web/host/fixed_from_chars.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <string>

namespace web {
namespace {

const char* skipDigits(const char* at, const char* last) {
  while (at != last && *at >= '0' && *at <= '9') ++at;
  return at;
}

}  // namespace

std::from_chars_result fixedFromChars(const char* first, const char* last,
                                      double& value) {
  const char* at = first;
  if (at != last && *at == '-') ++at;
  const char* wholeEnd = skipDigits(at, last);
  const char* end = wholeEnd;
  bool anyDigit = wholeEnd != at;
  if (end != last && *end == '.') {
    const char* fractionEnd = skipDigits(end + 1, last);
    if (fractionEnd != end + 1) anyDigit = true;
    // A point with no digit on either side is not part of a numeral.
    if (anyDigit) end = fractionEnd;
  }
  if (!anyDigit) return {first, std::errc::invalid_argument};
  // strtod needs a terminated copy; the numeral has no length limit.
  std::string numeral(first, end);
  errno = 0;
  double read = std::strtod(numeral.c_str(), nullptr);
  if (errno == ERANGE) {
    // strtod also reports a result that lost precision to the smallest
    // numbers; only a result with no double near it is out of range.
    bool overflow = read == HUGE_VAL || read == -HUGE_VAL;
    if (overflow || read == 0.0) {
      return {end, std::errc::result_out_of_range};
    }
  }
  value = read;
  return {end, std::errc()};
}

}  // namespace web
