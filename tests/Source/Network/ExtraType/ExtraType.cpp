/*
 * Checks that a type registered by the test gets the number right after the game's own packet
 * types and leaves the numbers checked here unmoved.
 */
#include "ExtraType.h"

#include <gtest/gtest.h>

#include "Network/Packets.h"

TEST(ExtraType, FollowsTheGameTypes)
{
    EXPECT_EQ(g_ExtraType, kGamePacketTypeCount);
    EXPECT_EQ(GetPacketTypeCount(), kGamePacketTypeCount + 1);
    EXPECT_STREQ(GetPacketTypeName(g_ExtraType), "APacketExtra");
    EXPECT_STREQ(GetPacketTypeName(0), "APacketBeam");
    EXPECT_STREQ(GetPacketTypeName(15), "AClientPlayerManager");
    EXPECT_STREQ(GetPacketTypeName(19), "AClientGameRulesManager");
    EXPECT_EQ(APacketUpdateGhost::s_Type, 14);
}
