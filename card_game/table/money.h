// The money display: every dollar amount the game shows.
#ifndef CARD_GAME_TABLE_MONEY_H_
#define CARD_GAME_TABLE_MONEY_H_

#include <string>
#include <string_view>

namespace felthand {

struct Game;

// Money arithmetic that stays finite. A result that single precision would
// carry to infinity stops at the largest single value of its sign; every
// other result is the single-precision one, bit for bit. With finite
// operands no result is ever NaN.
float addAmounts(float amount, float change);
float multiplyAmount(float amount, float factor);

// `percent` per cent of `amount` (amount × percent / 100 in single
// precision), for a bet asked as a share of the bankroll. When the product
// alone would overflow, the share is worked out exactly instead, so 100 per
// cent of the largest bankroll is that bankroll; a share beyond every single
// value is infinite, more than any bankroll, and so refused as a bet.
float percentOf(float amount, float percent);

// The picture for an amount: chosen by its size when it is above zero, else
// the kept one; ".##" is appended when the amount is not whole (also to a
// kept picture that already ends in ".##").
std::string choosePicture(float amount, std::string_view keptPicture);

// Formats an amount with a number picture such as "#,###.##": rounded half
// away from zero from its exact value, right-aligned in the picture's
// integer positions; "%" and the whole number when it is one to four
// positions too wide; "%" and an exponent form when five or more. A picture
// with no integer positions and no decimals writes the number in its
// shortest form.
std::string formatWithPicture(float amount, std::string_view picture);

// Chooses the picture, keeps it in `picture`, and returns the text written.
// Before any picture exists, an amount of zero or less is written in its
// shortest form ("0", "-25", "-12.50") and no picture is kept.
std::string amountText(float amount, std::string& picture);

// Writes the amount with a line end at the cursor: spoken when `spoken`,
// else to the screen only.
void writeAmount(Game& game, float amount, bool spoken);

}  // namespace felthand

#endif  // CARD_GAME_TABLE_MONEY_H_
