#include "card_game/table/money.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "card_game/table/session_loop.h"
#include "card_game/table/start_up.h"
#include "card_game/testing/game_fixture.h"

namespace felthand {
namespace {

TEST(MoneyDisplay, PictureChosenBySizeAndWrittenWithIt) {
  struct Case {
    float amount;
    const char* picture;
    const char* written;
  };
  const Case cases[] = {
      {5, "#", "5"},
      {7.5f, "#.##", "7.50"},
      {0.04f, "#.##", "0.04"},
      {42, "##", "42"},
      {100, "###", "100"},
      {999.99f, "###.##", "999.99"},
      {1234, "#,###", "1,234"},
      {1234.5f, "#,###.##", "1,234.50"},
      {12345, "##,###", "12,345"},
      {123456, "###,###", "123,456"},
      {999999, "###,###", "999,999"},
      {1000000, "#,###,###", "1,000,000"},
      {1000001, "#,###,###", "1,000,001"},
      {9.999f, "#.##", "%10.00"},  // the rounding carry needs a position
      {10000000, "#,###,###", "%10,000,000"},
      {0.125f, "#.##", "0.13"},  // half away from zero, exact value
      {2.675f, "#.##", "2.67"},  // the float lies just below 2.675
      {0.005f, "#.##", "0.00"},  // the float lies just below 0.005
      {150.5f, "###.##", "150.50"},
      {99.995f, "##.##", "%100.00"},
      // far too wide: "%" and an exponent form
      {1e12f, "#,###,###", "%1E+12"},
      {12345678901.0f, "#,###,###", "%1.234568E+10"},
  };
  for (const Case& c : cases) {
    std::string picture;
    EXPECT_EQ(amountText(c.amount, picture), c.written) << c.amount;
    EXPECT_EQ(picture, c.picture) << c.amount;
  }
}

TEST(MoneyDisplay, AmountsOfZeroOrLessKeepThePreviousPicture) {
  struct Case {
    float previous;
    float amount;
    const char* written;
    const char* picture;
  };
  const Case cases[] = {
      {50, 0, " 0", "##"},
      {5, -25, "%-25", "#"},
      {100, -25, "-25", "###"},
      {100, -12.5f, "-12.50", "###.##"},
      {42.5f, 0, " 0.00", "##.##"},
      {100, 0, "  0", "###"},
      {5, -0.5f, "-.50", "#.##"},  // the sign takes the only position
      {50, -0.5f, "-0.50", "##.##"},
      {1234, -5, "   -5", "#,###"},
      {5, -1234, "%-1234", "#"},             // "%" and the number, 4 over
      {5, -1234567, "%-1.234567E+06", "#"},  // 5 or more over
  };
  for (const Case& c : cases) {
    std::string picture;
    amountText(c.previous, picture);
    EXPECT_EQ(amountText(c.amount, picture), c.written)
        << c.previous << " then " << c.amount;
    EXPECT_EQ(picture, c.picture) << c.previous << " then " << c.amount;
  }
}

TEST(MoneyDisplay, KeptPictureWithTwoDecimalFieldsUsesTheFirst) {
  std::string picture;
  amountText(100, picture);
  EXPECT_EQ(amountText(-12.5f, picture), "-12.50");
  EXPECT_EQ(amountText(-3.25f, picture), " -3.25");
  EXPECT_EQ(picture, "###.##.##");
  EXPECT_EQ(formatWithPicture(-3.25f, "###.##.##"), " -3.25");
}

TEST(MoneyDisplay, NoPictureYetWritesTheShortestSoundForm) {
  const std::pair<float, const char*> cases[] = {
      {0, "0"},         {-25, "-25"},           {-12.5f, "-12.50"},
      {-0.5f, "-0.50"}, {-1234567, "-1234567"},
  };
  for (const auto& [amount, written] : cases) {
    std::string picture;
    EXPECT_EQ(amountText(amount, picture), written) << amount;
    EXPECT_EQ(picture, "") << amount;
  }
  // The first amount above zero then sets a picture as usual.
  std::string picture;
  amountText(-3, picture);
  EXPECT_EQ(amountText(20, picture), "20");
  EXPECT_EQ(picture, "##");
}

TEST(MoneyDisplay, NonFiniteAmountsAreWrittenAsWords) {
  std::string picture = "###";
  const float inf = std::numeric_limits<float>::infinity();
  EXPECT_EQ(amountText(inf, picture), "%Infinity");
  EXPECT_EQ(amountText(-inf, picture), "%-Infinity");
  std::string empty;
  EXPECT_EQ(amountText(std::numeric_limits<float>::quiet_NaN(), empty), "%NaN");
}

bool sameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Saturation never touches a result that single precision keeps finite, and
// stops every overflow at the largest value of its sign.
TEST(MoneyArithmetic, SaturatesOnlyWhatWouldBeInfinite) {
  const float max = FLT_MAX;
  struct Case {
    const char* name;
    float got;
    float expected;
  } cases[] = {
      {"win", addAmounts(100, 10), 110},
      {"cents", addAmounts(0.1f, 0.2f), 0.1f + 0.2f},
      {"loss", addAmounts(90.37f, -12.25f), 90.37f - 12.25f},
      {"loss into debt", addAmounts(5, -20), -15},
      {"blackjack", multiplyAmount(33.33f, 1.5f), 33.33f * 1.5f},
      {"double down", multiplyAmount(12.5f, 2), 25},
      {"share", percentOf(333.33f, 37), 333.33f * 37 / 100.0f},
      {"share of cents", percentOf(0.07f, 50), 0.07f * 50 / 100.0f},
      {"negative share", percentOf(100, -5), -5},
      {"rounds to the largest", addAmounts(max, 1e30f), max},
      {"win at the largest", addAmounts(max, max), max},
      {"blackjack at the largest", multiplyAmount(max, 1.5f), max},
      {"double down at the largest", multiplyAmount(max, 2), max},
      {"debt at the largest", addAmounts(-max, -max), -max},
      {"all of the largest", percentOf(max, 100), max},
      {"half of the largest", percentOf(max, 50), max / 2},
      {"more than the largest", percentOf(max, 200), HUGE_VALF},
      {"less than the lowest", percentOf(max, -200), -HUGE_VALF},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(sameBits(c.got, c.expected))
        << c.name << ": " << c.got << " instead of " << c.expected;
  }
}

// The largest bankroll the game takes, then a win and a bet of all of it:
// before, the win gave "%Infinity" and the next loss "You now owe $ %NaN".
TEST(MoneyArithmetic, WholeRunAtTheLargestBankroll) {
  fixtures::GameFixture f;
  f.files.files["felthand.cfg"] = "sndout /q\r\n";
  // This shuffle deals Queen and King against King and Five, and the
  // dealer busts.
  f.clock.setTimeOfDay(12 * 3600 * 100 - 200 + 16);
  f.keyboard.press("n");
  f.keyboard.typeLine("1");
  f.keyboard.typeLine("340282346638528859811704183484516925440");
  for (int round = 0; round < 3; ++round) {
    f.keyboard.typeLine("100%");
    f.keyboard.press("s");
    f.keyboard.press(" ");
  }
  f.keyboard.press("e");
  f.keyboard.press("q");
  runStartUp(f.game, "");
  playSession(f.game);
  EXPECT_TRUE(fakes::inOrder(
      f.console.bytes,
      {"You have $ %3.402823E+38\r\n", "bet = $ %3.402823E+38\r\n",
       " Dealer Busted", "You now have $ %3.402823E+38\r\n",
       "bet = $ %3.402823E+38\r\n", "You played"}));
  EXPECT_EQ(f.console.bytes.find("Infinity"), std::string::npos);
  EXPECT_EQ(f.console.bytes.find("NaN"), std::string::npos);
  EXPECT_TRUE(std::isfinite(f.game.session.bankroll));
  EXPECT_TRUE(std::isfinite(f.game.session.bet));
}

}  // namespace
}  // namespace felthand
