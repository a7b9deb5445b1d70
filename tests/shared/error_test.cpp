/*
 * An error raised in the guarded body ends as a printed line and result 1, not an exception.
 */
#include <gtest/gtest.h>

#include "shared/run/error.h"

TEST(Error, RunGuardedPrintsAndReturnsOne) {
  testing::internal::CaptureStdout();
  int rc = RunGuarded([]() -> int { invalidoption("/VOC"); });
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "\n-- Error: Invalid Option /VOC !\n");
  EXPECT_EQ(rc, 1);
  EXPECT_EQ(RunGuarded([] { return 0; }), 0);
}
