// The rule for tests that need a display.
#include "Support/DisplayRule.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstdlib>

namespace
{

// FAIL() returns from the function it stands in, and EXPECT_FATAL_FAILURE takes a statement that
// uses no local variables, hence a free function.
void NeedDisplayThatDidNotOpen()
{
    QUILL_REQUIRE_DISPLAY(false, "test");
}

TEST(DisplayRule, RequiredOnlyWhenSetToOne)
{
    for (const char* value : {"1", "0", ""})
    {
        setenv("QUILL_REQUIRE_DISPLAY", value, 1);
        EXPECT_EQ(TestSupport::IsDisplayRequired(), std::string(value) == "1") << value;
    }
    unsetenv("QUILL_REQUIRE_DISPLAY");
    EXPECT_FALSE(TestSupport::IsDisplayRequired());
}

TEST(DisplayRule, AMissingDisplayFailsWhenRequired)
{
    setenv("QUILL_REQUIRE_DISPLAY", "1", 1);
    EXPECT_FATAL_FAILURE(NeedDisplayThatDidNotOpen(), "no display could be opened: test");
}

TEST(DisplayRule, AnOpenDisplayGoesOn)
{
    setenv("QUILL_REQUIRE_DISPLAY", "1", 1);
    bool reached = false;
    // The macro returns from the enclosing function when it fails or skips. Inside a lambda that
    // ends only the lambda, so the check of reached still runs.
    [&] {
        QUILL_REQUIRE_DISPLAY(true, "test");
        reached = true;
    }();
    EXPECT_TRUE(reached);
}

} // namespace
