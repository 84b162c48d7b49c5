// Tests that need a display. Under QUILL_REQUIRE_DISPLAY=1 (test.sh and CI
// set it) a display that does not open fails the test, so a broken virtual
// display never passes green; a developer's run without one skips.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace TestSupport
{

inline bool IsDisplayRequired()
{
    const char* value = std::getenv("QUILL_REQUIRE_DISPLAY");
    return value && std::strcmp(value, "1") == 0;
}

} // namespace TestSupport

// Ends the test (failed or skipped, as above) when opened is false.
#define QUILL_REQUIRE_DISPLAY(opened, why)                                                          \
    do                                                                                              \
    {                                                                                               \
        if (!(opened))                                                                              \
        {                                                                                           \
            if (TestSupport::IsDisplayRequired())                                                   \
                FAIL() << "no display could be opened: " << why;                                   \
            else                                                                                    \
                GTEST_SKIP() << "no display could be opened: " << why;                              \
        }                                                                                           \
    } while (false)
