/*
 * Keeps money arithmetic finite and writes dollar amounts through number pictures. amountText
 * picks a picture by the amount's size and stores it in the caller's string, so later amounts of
 * zero or less reuse it. formatWithPicture reads the picture's first field and lays the rounded
 * digits out in it. The add, multiply and percent helpers clamp only results that would be
 * infinite.
 */
#include "card_game/table/money.h"

#include <cmath>
#include <cstdio>
#include <limits>

#include "card_game/console/console.h"
#include "card_game/game.h"

namespace felthand {
namespace {

struct NumberField {
  int integerPositions = 0;  // "#" and "," before the point
  bool commas = false;
  int decimals = 0;       // 0 or 2
  bool shortest = false;  // no picture: the number in its shortest form
};

// Only the first field of a picture counts; a second ".##" writes nothing.
NumberField firstField(std::string_view picture) {
  NumberField field;
  // With no point, substr takes the whole picture; commas count as positions, so "#,###" has five.
  std::size_t point = picture.find('.');
  std::string_view integerPart = picture.substr(0, point);
  for (char c : integerPart) {
    if (c == '#' || c == ',') ++field.integerPositions;
    if (c == ',') field.commas = true;
  }
  // Any point means two decimals, whatever follows it.
  if (point != std::string_view::npos) field.decimals = 2;
  return field;
}

std::string wholeDigits(double nonNegativeWholeValue) {
  // 400 bytes hold any whole double written with %.0f, the largest having 309 digits.
  char buffer[400];
  std::snprintf(buffer, sizeof buffer, "%.0f", nonNegativeWholeValue);
  return buffer;
}

std::string withCommas(const std::string& digits) {
  std::string grouped;
  const int n = static_cast<int>(digits.size());
  for (int i = 0; i < n; ++i) {
    // A comma goes before each digit that has a multiple of three digits after it; "1234567"
    // becomes "1,234,567".
    if (i > 0 && (n - i) % 3 == 0) grouped += ',';
    grouped += digits[i];
  }
  return grouped;
}

// Seven significant digits, trailing zeros dropped: "1.234568E+10", "1E+10".
std::string exponentForm(float amount) {
  if (std::isnan(amount)) return "NaN";
  if (std::isinf(amount)) return amount < 0 ? "-Infinity" : "Infinity";
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.6E", static_cast<double>(amount));
  std::string text = buffer;
  std::size_t e = text.find('E');
  std::string mantissa = text.substr(0, e);
  while (!mantissa.empty() && mantissa.back() == '0') mantissa.pop_back();
  if (!mantissa.empty() && mantissa.back() == '.') mantissa.pop_back();
  return mantissa + text.substr(e);
}

std::string formatField(float amount, const NumberField& field) {
  if (!std::isfinite(amount)) return "%" + exponentForm(amount);
  const bool negative = amount < 0;
  const double magnitude = std::fabs(static_cast<double>(amount));
  // A float times 100 is exact in double, so rounding starts from the
  // amount's exact value.
  const double scaled = field.decimals == 2 ? magnitude * 100 : magnitude;
  // For 0.125f with two decimals the scaled value is exactly 12.5; std::round takes halves away
  // from zero, giving 13 and "0.13".
  std::string digits = wholeDigits(std::round(scaled));
  std::string decimals;
  if (field.decimals == 2) {
    while (digits.size() < 3) digits.insert(digits.begin(), '0');
    decimals = "." + digits.substr(digits.size() - 2);
    digits.resize(digits.size() - 2);
  }
  std::size_t firstNonZero = digits.find_first_not_of('0');
  // Leading zeros go, so a zero integer part is empty and gets its "0" back only below.
  digits = firstNonZero == std::string::npos ? "" : digits.substr(firstNonZero);
  std::string integerPart = negative ? "-" : "";
  integerPart += field.commas ? withCommas(digits) : digits;
  // A zero integer part gets "0" only in shortest form or when a position is left after the sign;
  // for -0.5 in "#.##" the sign fills the only position, giving "-.50".
  if (digits.empty() &&
      (field.shortest ||
       field.integerPositions > static_cast<int>(integerPart.size()))) {
    integerPart += '0';
  }
  if (field.shortest) return integerPart + decimals;
  // over counts the characters beyond the picture's integer positions, the sign included.
  const int over =
      static_cast<int>(integerPart.size()) - field.integerPositions;
  if (over <= 0) {
    return std::string(-over, ' ') + integerPart + decimals;
  }
  // For -1234 in "#", "-1234" is five characters, four over, giving "%-1234"; -1234567 is seven
  // over and takes the exponent form.
  if (over <= 4) return "%" + integerPart + decimals;
  return "%" + exponentForm(amount);
}

float saturated(float result) {
  if (std::isinf(result)) {
    return result > 0 ? std::numeric_limits<float>::max()
                      : std::numeric_limits<float>::lowest();
  }
  return result;
}

}  // namespace

float addAmounts(float amount, float change) {
  return saturated(amount + change);
}

float multiplyAmount(float amount, float factor) {
  return saturated(amount * factor);
}

float percentOf(float amount, float percent) {
  const float share = amount * percent / 100.0f;
  // Only an infinite share of finite operands is worked out again; NaN or infinite inputs pass
  // through as computed.
  if (!std::isinf(share) || !std::isfinite(amount) || !std::isfinite(percent)) {
    return share;
  }
  // A double holds the product of two floats without overflow, so 100 per cent of the largest
  // float comes back as that float.
  const double exact = static_cast<double>(amount) * percent / 100.0;
  if (std::fabs(exact) > std::numeric_limits<float>::max()) {
    // A share beyond float range stays infinite, which askBet then refuses as more than the
    // bankroll.
    return static_cast<float>(exact > 0 ? HUGE_VAL : -HUGE_VAL);
  }
  return static_cast<float>(exact);
}

std::string choosePicture(float amount, std::string_view keptPicture) {
  std::string picture(keptPicture);
  if (amount > 0) picture = "#";
  if (amount >= 10) picture = "##";
  if (amount >= 100) picture = "###";
  if (amount >= 1000) picture = "#,###";
  if (amount >= 10000) picture = "##,###";
  if (amount >= 100000) picture = "###,###";
  if (amount >= 1000000) picture = "#,###,###";
  // Amounts of zero or less keep keptPicture and only gain ".##" when they are not whole; 1234.5
  // gives "#,###.##".
  if (std::floor(amount) < amount) picture += ".##";
  return picture;
}

std::string formatWithPicture(float amount, std::string_view picture) {
  return formatField(amount, firstField(picture));
}

std::string amountText(float amount, std::string& picture) {
  // !(amount > 0) also catches NaN, which formatField writes as "%NaN".
  if (picture.empty() && !(amount > 0)) {
    NumberField shortest;
    shortest.shortest = true;
    shortest.decimals = std::floor(amount) < amount ? 2 : 0;
    return formatField(amount, shortest);
  }
  picture = choosePicture(amount, picture);
  return formatWithPicture(amount, picture);
}

void writeAmount(Game& game, float amount, bool spoken) {
  // The picture is kept in the session, so each amount shown can change the picture used for later
  // ones.
  const std::string text = amountText(amount, game.session.amountPicture);
  if (spoken) {
    writeSpoken(game.console, text, true);
  } else {
    writeScreenOnly(game.console, text, true);
  }
}

}  // namespace felthand
