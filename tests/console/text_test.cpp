/*
 * Checks console text built from character codes and the fatal errors raised for bad arguments.
 * Codes 0 and 254 must each come back as one byte, while 256, -1 and a negative run length must
 * raise an illegal function call. The later tests call raiseFatal directly and read the caught
 * error's location and message.
 */
#include "console/text.h"

#include <gtest/gtest.h>

#include <cctype>

#include "console/fatal_error.h"
#include "support/fatal.h"

namespace vorpax {
namespace {

TEST(Text, CharTextHoldsAnyCodeAsOneByte) {
  EXPECT_EQ(charText(0), Text(1, '\0'));
  EXPECT_EQ(codeAt(charText(254), 0), 254u);
  EXPECT_EQ(charText(27).size(), 1u);
}

TEST(Text, RepeatTextMakesRunsAndTheEmptyText) {
  EXPECT_EQ(repeatText(205, 3), "\xCD\xCD\xCD");
  EXPECT_EQ(repeatText(32, 0), "");
}

TEST(Text, OutOfRangeCodesAndNegativeRunsAreIllegalFunctionCalls) {
  EXPECT_FATAL(charText(256), error::kIllegalFunctionCall);
  EXPECT_FATAL(charText(-1), error::kIllegalFunctionCall);
  EXPECT_FATAL(repeatText(32, -1), error::kIllegalFunctionCall);
}

TEST(FatalError, LocationIsFourHexDigitsColonFourHexDigits) {
  try {
    raiseFatal(error::kOverflow);
  } catch (const FatalError& e) {
    std::string location = formatLocation(e);
    ASSERT_EQ(location.size(), 9u);
    EXPECT_EQ(location[4], ':');
    for (int i : {0, 1, 2, 3, 5, 6, 7, 8}) {
      // The cast keeps a negative char out of isxdigit and islower, whose behaviour is undefined
      // for it.
      EXPECT_TRUE(std::isxdigit(static_cast<unsigned char>(location[i])) &&
                  !std::islower(static_cast<unsigned char>(location[i])))
          << location;
    }
    EXPECT_EQ(e.text, "Overflow");
    return;
  }
  FAIL() << "raiseFatal returned";
}

TEST(FatalError, DifferentStepsHaveDifferentLocations) {
  auto locationOf = [](auto raise) {
    try {
      raise();
    } catch (const FatalError& e) {
      return formatLocation(e);
    }
    return std::string();
  };
  std::string first = locationOf([] { raiseFatal(error::kOverflow); });
  // Both calls raise the same error code, so the locations can differ only through the place that
  // raised it.
  std::string second = locationOf([] { raiseFatal(error::kOverflow); });
  EXPECT_NE(first, second);
}

}  // namespace
}  // namespace vorpax
