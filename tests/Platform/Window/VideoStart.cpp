// Without a display the window system does not fall back quietly to a driver
// that shows nothing (the game would run unseen): starting video fails and
// says why, unless such a driver is asked for by name.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "Platform/Window/Window.h"

namespace
{

TEST(VideoStart, NoDisplayFailsUnlessAWindowlessDriverIsNamed)
{
    setenv("DISPLAY", ":the-display-that-is-not", 1);
    unsetenv("WAYLAND_DISPLAY");
    unsetenv("SDL_VIDEODRIVER");
    EXPECT_FALSE(Platform::InitVideo()) << "started " << Platform::GetVideoDriverName();
    EXPECT_FALSE(Platform::IsVideoInitialised());
    EXPECT_STRNE(Platform::GetLastError(), "");

    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    ASSERT_TRUE(Platform::InitVideo()) << Platform::GetLastError();
    EXPECT_STREQ(Platform::GetVideoDriverName(), "offscreen");
    Platform::ShutdownVideo();
    EXPECT_FALSE(Platform::IsVideoInitialised());
}

} // namespace
