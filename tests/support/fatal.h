/*
 * Turns an expected fatal error into a GoogleTest check of both its being raised and its text.
 */
#pragma once
// EXPECT_FATAL(statement, text): the statement raises the fatal error with that text.

#include <gtest/gtest.h>

#include <string>

#include "console/fatal_error.h"

// The do-while makes the macro one statement, so it fits an if without braces. Exceptions of other
// types pass through to the test. A comma outside parentheses in the statement would split it into
// two macro arguments.
#define EXPECT_FATAL(statement, expectedText)                                      \
  do {                                                                             \
    bool vorpaxRaised = false;                                                     \
    try {                                                                          \
      statement;                                                                   \
    } catch (const ::vorpax::FatalError& vorpaxError) {                            \
      vorpaxRaised = true;                                                         \
      EXPECT_EQ(vorpaxError.text, std::string(expectedText));                      \
    }                                                                              \
    EXPECT_TRUE(vorpaxRaised) << #statement " did not raise " << (expectedText);   \
  } while (false)
