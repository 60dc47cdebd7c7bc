#pragma once
// Array access by a single-precision index, as every index of the game is held.

#include <array>
#include <cstddef>

#include "console/fatal_error.h"
#include "console/random.h"
#include "console/text.h"

namespace vorpax {

namespace detail {
template <std::size_t N>
std::size_t checkedIndex(Single index) {
  int i = toInt16(index);
  if (i < 0 || static_cast<std::size_t>(i) >= N) raiseFatal("Subscript out of range");
  return static_cast<std::size_t>(i);
}
}  // namespace detail

template <std::size_t N>
Single& element(std::array<Single, N>& array, Single index) {
  return array[detail::checkedIndex<N>(index)];
}

template <std::size_t N>
Text& element(std::array<Text, N>& array, Single index) {
  return array[detail::checkedIndex<N>(index)];
}

}  // namespace vorpax
