#include "card_game/table/random_source.h"

#include <gtest/gtest.h>

namespace felthand {
namespace {

TEST(RandomSourceTest, FirstDrawsFromTheStartingState) {
  RandomSource random;
  EXPECT_EQ(random.state, 0x050000u);
  EXPECT_FLOAT_EQ(nextFraction(random), 0.7055475f);
  EXPECT_EQ(random.state, 11837123u);
  EXPECT_FLOAT_EQ(nextFraction(random), 0.5334240f);
  EXPECT_EQ(random.state, 8949370u);
}

TEST(RandomSourceTest, ReseedAtNoonKeepsTheLowByte) {
  RandomSource random;
  reseedFromSeconds(random, 43200.0f);
  EXPECT_EQ(random.state, 0x58E500u);
  EXPECT_FLOAT_EQ(nextFraction(random), 0.5505335f);

  RandomSource drawn;
  drawn.state = 0x1234AB;
  reseedFromSeconds(drawn, 43200.0f);
  EXPECT_EQ(drawn.state, 0x58E5ABu);
}

TEST(RandomSourceTest, WholeNumberRoundsTheScaledFractionDown) {
  // States chosen so that the next fraction is the one in the table.
  struct Case {
    std::uint32_t nextState;  // the state the draw lands on
    int n;
    int expected;
  } cases[] = {
      {0, 5, 1},                          // fraction 0
      {3355443, 5, 1},                    // just below 0.2
      {3355444, 5, 2},                    // 0.2 and a little
      {13421773, 5, 5},                   // from 0.8 upwards
      {16777215, 5, 5},                   // the largest fraction
      {16777215, 3, 3}, {8388608, 4, 3},  // 0.5 exactly
  };
  for (const Case& c : cases) {
    // Find the state whose successor is c.nextState: the multiplier is odd,
    // so the step is a bijection; invert it modulo 2^24.
    std::uint64_t inverse = 1;
    for (int i = 0; i < 24; ++i)
      inverse = inverse * (2 - 16598013ull * inverse);
    inverse &= 0xFFFFFF;
    std::uint64_t before =
        ((c.nextState + 16777216ull - 12820163ull) * inverse) & 0xFFFFFF;
    RandomSource random;
    random.state = static_cast<std::uint32_t>(before);
    EXPECT_EQ(randomWholeNumber(random, c.n), c.expected) << c.nextState;
    EXPECT_EQ(random.state, c.nextState);
  }
}

}  // namespace
}  // namespace felthand
