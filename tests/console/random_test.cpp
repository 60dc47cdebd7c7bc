/*
 * Tests a random number generator with a 24-bit state and the rounding helpers that turn its
 * values into integers. A seed replaces the upper 16 bits of the state and leaves the low byte
 * alone; a draw then steps the state and returns it divided by 2^24. The first part checks states
 * and values against worked examples and general properties. The rest covers rounding toward minus
 * infinity, ties to even, the 16-bit range and exact comparison, where a single rounding step in
 * the wrong precision would change a result.
 */
#include "console/random.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>

#include "console/fatal_error.h"
#include "support/fatal.h"

namespace vorpax {
namespace {

constexpr double kTwoTo24 = 16'777'216.0;

struct SeedCase {
  const char* name;
  std::uint32_t startState;
  bool seeded;
  Single seed;
  std::uint32_t seededState;
  std::array<std::uint32_t, 3> states;  // after the 1st, 2nd and 3rd draw
  std::array<double, 3> printed;        // the values as printed, 7 digits
};

// The seed is taken as a double and its two top 16-bit words are XORed. For 1000 the pattern is
// 0x408F4000..., so 0x408F XOR 0x4000 = 0x008F, and with the low byte 0x00 of the start state this
// gives 0x008F00 = 36608.
const SeedCase kSeedCases[] = {
    {"NoSeeding",
     kRandomStartState,
     false,
     0.0f,
     327'680,
     {11'837'123, 8'949'370, 9'722'709},
     {.7055475, .533424, .5795186}},
    {"SeedZero",
     kRandomStartState,
     true,
     0.0f,
     0,
     {12'820'163, 6'000'250, 1'792'853},
     {.7641413, .3576428, .1068624}},
    {"Seed1000",
     kRandomStartState,
     true,
     1000.0f,
     36'608,
     {12'448'195, 7'902'586, 10'503'765},
     {.7419702, .4710308, .6260732}},
    {"SeedMinus1000",
     kRandomStartState,
     true,
     -1000.0f,
     8'425'216,
     {4'059'587, 16'291'194, 2'115'157},
     {.2419702, .9710308, .1260732}},
};

class RandomSeedTable : public testing::TestWithParam<SeedCase> {};

TEST_P(RandomSeedTable, StatesAndValuesFollowTheGenerator) {
  const SeedCase& c = GetParam();
  RandomSource random{c.startState};
  if (c.seeded) seedFrom(random, c.seed);
  EXPECT_EQ(random.state, c.seededState);
  for (int i = 0; i < 3; ++i) {
    Single value = nextValue(random);
    EXPECT_EQ(random.state, c.states[i]) << "draw " << i + 1;
    // Exact equality is justified: a 24-bit state fits the 24-bit significand of a single, so
    // neither the division nor the cast rounds.
    EXPECT_EQ(value, static_cast<Single>(c.states[i] / kTwoTo24)) << "draw " << i + 1;
    // Half a unit of the seventh printed digit is the most that printing can have rounded away.
    EXPECT_NEAR(value, c.printed[i], 5e-8) << "draw " << i + 1;
  }
}

INSTANTIATE_TEST_SUITE_P(WorkedExamples, RandomSeedTable, testing::ValuesIn(kSeedCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RandomSource, StartsAtTheFixedState) {
  EXPECT_EQ(RandomSource{}.state, 327'680u);
}

// The low byte 0x55 survives the seeding, so the same seed gives 0x008F55 here but 0x008F00 from
// the start state.
TEST(RandomSource, SeedingKeepsTheLowByteSoALaterGameDiffers) {
  RandomSource later{0x05'0055};
  seedFrom(later, 1000.0f);
  EXPECT_EQ(later.state, 36'693u);  // 0x008F55
  EXPECT_NEAR(nextValue(later), .8340571, 5e-8);

  RandomSource first{};
  seedFrom(first, 1000.0f);
  EXPECT_NE(nextValue(first), static_cast<Single>(.8340571));
}

// The sign bit ends up as the top bit of the state, so the two states differ by 2^23, half the
// period of the value range: 0.7419702 + 0.5 wraps to 0.2419702.
TEST(RandomSource, NegatedSeedShiftsEveryValueByOneHalf) {
  RandomSource plus{};
  RandomSource minus{};
  seedFrom(plus, 1000.0f);
  seedFrom(minus, -1000.0f);
  for (int i = 0; i < 50; ++i) {
    double a = nextValue(plus);
    double b = nextValue(minus);
    EXPECT_EQ(std::fmod(a + 0.5, 1.0), b) << "draw " << i + 1;
  }
}

TEST(RandomSource, SeedUsesTheDoublePatternNotTheSinglePattern) {
  // 0.1f widens to 0x3FB99999A0000000: w3 0x3FB9, w2 0x9999, XOR 0xA620.
  RandomSource random{0x12'34AB};
  // The single's own pattern 0x3DCCCCCD would give 0x3DCC XOR 0xCCCD = 0xF101 instead.
  seedFrom(random, 0.1f);
  EXPECT_EQ(random.state, 0xA6'20ABu);
}

TEST(RandomSource, ValuesStayInTheUnitIntervalOnTwentyFourBits) {
  RandomSource random{};
  for (int i = 0; i < 100'000; ++i) {
    Single v = nextValue(random);
    ASSERT_GE(v, 0.0f);
    ASSERT_LT(v, 1.0f);
    ASSERT_LT(random.state, 1u << 24);
    ASSERT_EQ(static_cast<double>(v) * kTwoTo24, random.state);
  }
}

TEST(RandomSource, GameDrawAfterSeedZeroIsSeven) {
  RandomSource random{};
  seedFrom(random, 0.0f);
  EXPECT_EQ(integerPartOfProduct(nextValue(random), 10.0f), 7.0f);
}

TEST(IntegerPart, RoundsTowardMinusInfinity) {
  const std::array<std::pair<Single, Single>, 8> cases{{
      {148.8f, 148.0f},
      {0.9999999f, 0.0f},
      {-0.5f, -1.0f},
      {-150.0f, -150.0f},
      {-0.0f, -0.0f},
      {8'388'608.0f, 8'388'608.0f},  // 2^23: whole already
      {-8'388'609.0f, -8'388'609.0f},
      {3.0e38f, 3.0e38f},
  }};
  for (auto [x, expected] : cases)
    EXPECT_EQ(integerPart(x), expected) << x;
  // Equality treats -0 and +0 as the same, so the sign needs its own check.
  EXPECT_TRUE(std::signbit(integerPart(-0.0f)));
}

TEST(IntegerPartOfProduct, UsesTheExactProduct) {
  // State 0xE66666 times 10 is 8.99999976..., which a single rounds up to 9.
  const Single v = static_cast<Single>(0xE6'6666 / kTwoTo24);
  // Confirms the premise: if the single product did not round up to 9, the next check would prove
  // nothing.
  ASSERT_EQ(v * 10.0f, 9.0f);
  EXPECT_EQ(integerPartOfProduct(v, 10.0f), 8.0f);
  // This is 1 - 2^-24, the same value as a draw from the highest state 0xFFFFFF.
  const Single justBelowOne = std::nextafter(1.0f, 0.0f);
  // Every draw n * state / 2^24 stays below n, for every n the game uses.
  for (Single n : {7.0f, 10.0f, 16.0f, 250.0f}) {
    EXPECT_EQ(integerPartOfProduct(justBelowOne, n), n - 1.0f) << n;
    EXPECT_EQ(integerPartOfProduct(0.5f, n), std::floor(n / 2.0f)) << n;
  }
}

TEST(ToInt16, RoundsToNearestWithTiesToEven) {
  // The range applies to the rounded value: -32768.5 lies below the smallest 16-bit integer but
  // ties to the even -32768 and is accepted.
  const std::array<std::pair<Single, int>, 14> cases{{
      {2.5f, 2},
      {3.5f, 4},
      {-2.5f, -2},
      {-3.5f, -4},
      {0.5f, 0},
      {1.5f, 2},
      {-0.5f, 0},
      {2.4999998f, 2},
      {2.5000002f, 3},
      {-0.0f, 0},
      {32'767.4f, 32'767},
      {-32'768.5f, -32'768},
      {32'766.5f, 32'766},
      {-32'767.5f, -32'768},
  }};
  for (auto [x, expected] : cases)
    EXPECT_EQ(toInt16(x), expected) << x;
}

TEST(ToInt16, OutOfRangeIsOverflow) {
  // 32767.5 ties to the even 32768 and so just misses the range. NaN compares false with both
  // limits, so it has to be refused too.
  for (Single x :
       {32'767.5f, 32'768.0f, -32'768.6f, -32'769.0f, 1.0e10f,
        std::numeric_limits<Single>::infinity(), -std::numeric_limits<Single>::infinity(),
        std::numeric_limits<Single>::quiet_NaN()}) {
    EXPECT_FATAL(toInt16(x), error::kOverflow);
  }
}

TEST(RoundHalfEven, TiesGoToTheEvenNeighbourAtAnyMagnitude) {
  EXPECT_EQ(roundHalfEven(4.62), 5.0);
  EXPECT_EQ(roundHalfEven(65'535.5), 65'536.0);
  EXPECT_EQ(roundHalfEven(65'534.5), 65'534.0);
  EXPECT_EQ(roundHalfEven(-1.5), -2.0);
  // Below 2^52 doubles are 0.5 apart, so this is the largest one that still has a fraction.
  EXPECT_EQ(roundHalfEven(4'503'599'627'370'495.5), 4'503'599'627'370'496.0);  // 2^52 - 0.5
  EXPECT_TRUE(std::isnan(roundHalfEven(std::nan(""))));
}

TEST(CompareValues, IsExact) {
  EXPECT_EQ(compareValues(0.0f, -0.0f), Order::Equal);
  EXPECT_EQ(compareValues(-0.0f, 0.0f), Order::Equal);
  EXPECT_EQ(compareValues(1.0f, 1.0f), Order::Equal);
  EXPECT_EQ(compareValues(1.0f, std::nextafter(1.0f, 2.0f)), Order::Less);  // no tolerance
  EXPECT_EQ(compareValues(std::nextafter(0.0f, 1.0f), 0.0f), Order::Greater);
  EXPECT_EQ(compareValues(-150.0f, -149.0f), Order::Less);
}

}  // namespace
}  // namespace vorpax
