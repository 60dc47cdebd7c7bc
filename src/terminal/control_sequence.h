#pragma once
// A control sequence as a terminal sends it on the input stream, parsed into
// its parts: ESC [ (CSI) or ESC O (SS3), an optional private marker, numeric
// parameters with colon-separated sub-parameters, one optional intermediate
// byte and the final byte. "CSI ? 2026 ; 2 $ y" has the private marker '?', the
// parameters 2026 and 2, the intermediate '$' and the final 'y'.

#include <array>
#include <cstdint>

namespace vorpax {

inline constexpr int kMaxSequenceParams = 32;
inline constexpr int kMaxSubParams = 8;
inline constexpr std::int32_t kAbsentParam = -1;           // an empty parameter field
inline constexpr std::int32_t kMaxParamValue = 9'999'999;  // larger values are malformed

struct ControlSequence {
  std::uint8_t introducer = '[';   // '[' for CSI, 'O' for SS3
  std::uint8_t privateMarker = 0;  // '<', '=', '>' or '?' before the parameters, else 0
  std::uint8_t intermediate = 0;   // a byte 0x20..0x2F before the final byte, else 0
  std::uint8_t finalByte = 0;
  int paramCount = 0;  // 0 when no parameter byte came
  // Parameter i, sub-parameter j; fields beyond subCount[i] are unset.
  std::array<std::array<std::int32_t, kMaxSubParams>, kMaxSequenceParams> params{};
  std::array<std::uint8_t, kMaxSequenceParams> subCount{};
};

// Parameter `index`, sub-parameter `sub`, or kAbsentParam when it is empty or
// not there.
inline std::int32_t sequenceParam(const ControlSequence& sequence, int index, int sub = 0) {
  if (index < 0 || index >= sequence.paramCount || sub < 0) return kAbsentParam;
  if (sub >= sequence.subCount[static_cast<std::size_t>(index)]) return kAbsentParam;
  return sequence.params[static_cast<std::size_t>(index)][static_cast<std::size_t>(sub)];
}

// The parameter, with `fallback` for an empty or missing one.
inline std::int32_t sequenceParamOr(const ControlSequence& sequence, int index,
                                    std::int32_t fallback) {
  std::int32_t value = sequenceParam(sequence, index);
  return value == kAbsentParam ? fallback : value;
}

}  // namespace vorpax
