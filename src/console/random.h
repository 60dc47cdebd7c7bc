#pragma once
// The random source and the numeric conversions every game quantity goes
// through. Every game quantity is an IEEE 754 single (Single); positions,
// colours, frequencies and indices are taken from one with toInt16.

#include <cstdint>

namespace vorpax {

using Single = float;
static_assert(sizeof(Single) == 4, "game quantities are IEEE 754 singles");

inline constexpr std::uint32_t kRandomStartState = 327'680;  // 0x050000

// A 24-bit linear congruential generator.
struct RandomSource {
  std::uint32_t state = kRandomStartState;  // 0 .. 2^24 - 1
};

// Replaces bits 8 to 23 of the state from the bit pattern of v (widened to double).
void seedFrom(RandomSource& random, Single v);
// Advances the state and returns state / 2^24, a single in [0, 1).
Single nextValue(RandomSource& random);

// The largest whole number not above x.
Single integerPart(Single x);
// The draws of the game: integerPart(v * n) of the exact product, not rounded
// to single first (rounding would turn a product just below a whole number into it).
Single integerPartOfProduct(Single v, Single n);
// x rounded to nearest, ties to even; "Overflow" outside -32768..32767.
int toInt16(Single x);
// x rounded to the nearest whole number, ties to even, whatever the floating-point
// environment's rounding mode; NaN and infinities come back unchanged.
double roundHalfEven(double x);

enum class Order { Less, Equal, Greater };
// Exact comparison; 0 and -0 are equal.
Order compareValues(Single a, Single b);

}  // namespace vorpax
