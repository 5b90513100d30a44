// EXPECT_RAISES(statement, code): the statement raises that run-time error.
#pragma once

#include <gtest/gtest.h>

#include "runtime/trap.h"

#define EXPECT_RAISES(statement, expected_code)                                    \
  do {                                                                             \
    try {                                                                          \
      statement;                                                                   \
      ADD_FAILURE() << #statement " raised nothing; expected " << (expected_code); \
    } catch (const runtime::RunError& raised_) {                                   \
      EXPECT_EQ(raised_.code(), (expected_code)) << #statement;                    \
    }                                                                              \
  } while (false)
