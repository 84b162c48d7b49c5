// The software renderer's drawing threads follow the window's size, within
// the machine's processors, and a count the environment gives is kept.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "Platform/Window/RendererThreads.h"

namespace
{

TEST(RendererThreads, OneThreadPerShareOfPixelsWithinTheProcessors)
{
    struct Case
    {
        long pixels;
        int processors;
        int threads;
    };
    // The processors cap the count last: 1920 x 1080 gives 18 threads on 64 processors but 15 on
    // 15. Even 0 or 1 pixel gets 2 threads, yet a single processor brings that down to 1, and 0
    // processors count as one.
    const Case cases[] = {
        {800 * 600, 15, 4},   {1024 * 768, 15, 7}, {1920 * 1080, 15, 15}, {1920 * 1080, 64, 18},
        {640 * 480, 15, 3},   {1, 15, 2},          {0, 15, 2},            {800 * 600, 1, 1},
        {800 * 600, 0, 1},    {800 * 600, 3, 3},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Platform::SoftwareRendererThreads(c.pixels, c.processors), c.threads)
            << c.pixels << " pixels on " << c.processors << " processors";
}

TEST(RendererThreads, SetsTheEnvironmentOnlyWhenItSaysNothing)
{
    // A value from outside would be kept, so it has to go before the count can be chosen. The
    // number depends on the machine, so the test checks that it is at least 1 and agrees with the
    // variable.
    unsetenv("LP_NUM_THREADS");
    const int threads = Platform::SetSoftwareRendererThreads(800, 600);
    EXPECT_GE(threads, 1);
    ASSERT_NE(std::getenv("LP_NUM_THREADS"), nullptr);
    EXPECT_EQ(std::string(std::getenv("LP_NUM_THREADS")), std::to_string(threads));
    EXPECT_EQ(Platform::SoftwareRendererThreadsSet(), threads);

    setenv("LP_NUM_THREADS", "9", 1);
    // Zero means that nothing was set and the given 9 stands.
    EXPECT_EQ(Platform::SetSoftwareRendererThreads(1920, 1080), 0);
    EXPECT_STREQ(std::getenv("LP_NUM_THREADS"), "9");
    unsetenv("LP_NUM_THREADS");
}

} // namespace
