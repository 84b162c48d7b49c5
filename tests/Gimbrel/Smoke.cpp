/*
 * Holds one trivial check whose passing shows that the test program builds, links and runs.
 */
#include <gtest/gtest.h>

TEST(Build, Links)
{
    EXPECT_EQ(1 + 1, 2);
}
