#include "card_game/table/money.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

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

}  // namespace
}  // namespace felthand
