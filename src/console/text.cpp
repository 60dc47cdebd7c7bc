/*
 * Builds texts from integer codes, checking the arguments before they are narrowed to bytes.
 */
#include "console/text.h"

#include "console/fatal_error.h"

namespace vorpax {

Text charText(int code) {
  if (code < 0 || code > 255) raiseFatal(error::kIllegalFunctionCall);
  return Text(1, static_cast<char>(code));
}

Text repeatText(int code, int n) {
  // The code is checked even when n is 0: repeatText(256, 0) raises, repeatText(65, 0) gives an
  // empty text.
  if (n < 0 || code < 0 || code > 255) raiseFatal(error::kIllegalFunctionCall);
  return Text(static_cast<std::size_t>(n), static_cast<char>(code));
}

}  // namespace vorpax
