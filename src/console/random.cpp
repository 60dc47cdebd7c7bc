#include "console/random.h"

#include <cmath>
#include <cstring>

#include "console/fatal_error.h"

namespace vorpax {

namespace {

constexpr std::uint32_t kStateMask = 0xFF'FFFF;  // 24 bits
constexpr std::uint32_t kMultiplier = 0xFD'43FD;
constexpr std::uint32_t kIncrement = 0xC3'9EC3;
constexpr double kStateRange = 16'777'216.0;  // 2^24

}  // namespace

void seedFrom(RandomSource& random, Single v) {
  const double wide = v;
  std::uint64_t bits = 0;
  static_assert(sizeof bits == sizeof wide);
  std::memcpy(&bits, &wide, sizeof bits);
  const auto w3 = static_cast<std::uint32_t>(bits >> 48) & 0xFFFF;
  const auto w2 = static_cast<std::uint32_t>(bits >> 32) & 0xFFFF;
  // The low byte survives, so a game's draws depend on where the last game left it.
  random.state = ((w3 ^ w2) << 8) | (random.state & 0xFF);
}

Single nextValue(RandomSource& random) {
  // 64-bit product: the 24-bit state times the 24-bit multiplier needs 48 bits.
  const std::uint64_t next = static_cast<std::uint64_t>(random.state) * kMultiplier + kIncrement;
  random.state = static_cast<std::uint32_t>(next) & kStateMask;
  return static_cast<Single>(random.state / kStateRange);  // exact: 24 significant bits
}

Single integerPart(Single x) {
  return std::floor(x);
}

Single integerPartOfProduct(Single v, Single n) {
  // Both singles have 24-bit significands, so their double product is exact.
  return static_cast<Single>(std::floor(static_cast<double>(v) * static_cast<double>(n)));
}

double roundHalfEven(double x) {
  if (!std::isfinite(x)) return x;
  const double below = std::floor(x);
  const double fraction = x - below;  // exact for every double
  if (fraction > 0.5) return below + 1.0;
  if (fraction < 0.5) return below;
  return std::fmod(below, 2.0) == 0.0 ? below : below + 1.0;
}

int toInt16(Single x) {
  const double rounded = roundHalfEven(x);
  // Written so that NaN fails as well.
  if (!(rounded >= -32'768.0 && rounded <= 32'767.0)) raiseFatal(error::kOverflow);
  return static_cast<int>(rounded);
}

Order compareValues(Single a, Single b) {
  if (a < b) return Order::Less;
  if (a > b) return Order::Greater;
  return Order::Equal;  // also 0 against -0
}

}  // namespace vorpax
