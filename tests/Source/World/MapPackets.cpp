/*
 * Feeds hand-built load-map and unload-map packets straight into their receive handlers, with no
 * session running, and checks what they do to the client's world map. The server manager only
 * supplies bytes: its area is serialised into a payload, an end byte is added, and the effect is
 * read from the client manager. The handlers are given no manager, so the client one must already
 * exist when a packet is received.
 */
#include <gtest/gtest.h>

#include <vector>

#include "LogCapture.h"
#include "Network/NetworkBitStream.h"
#include "Network/NetworkPacket.h"
#include "Network/Packets.h"
#include "World/WorldMapManager.h"

namespace
{

// A server and a client manager, the server with empty content.
struct AManagers
{
    AWorldMapManager* server;
    AWorldMapManager* client;

    // The creation mode is a global that has to be set before each construction, since the two
    // constructor calls are otherwise identical. The client gets no content, so it starts out not
    // ready.
    AManagers()
    {
        g_NetworkedCreationMode = kCreatingServerSide;
        server = new AWorldMapManager;
        g_NetworkedCreationMode = kCreatingClientSide;
        client = new AWorldMapManager;
        g_NetworkedCreationMode = kCreatingNoSide;
        server->CreateMapArea();
        client->CreateMapArea();
        server->CreateEmptyContent();
    }
    ~AManagers()
    {
        delete server;
        delete client;
        // Undoes the mode a test may have set, so it does not carry over into the next one.
        g_PacketDispatchMode = 0;
    }

    // The load-map payload: 16-bit length, then the map-area stream.
    std::vector<std::uint8_t> Payload(std::int32_t claimedLength = -1, int keep = -1)
    {
        std::uint8_t map[APacketLoadMap::kMaxMapBytes];
        ANetworkBitStream mapStream(ANetworkBitStream{}, map, sizeof map, 1);
        EXPECT_TRUE(server->SerialiseMapArea(AMapAreaCoord{}, mapStream));
        const int length = mapStream.GetWriteBytePosition();
        // The extra bytes leave room for the 16-bit length, and the final resize trims what was
        // not written. Negative arguments stand for the true values.
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(length + 4));
        ANetworkBitStream out(ANetworkBitStream{}, bytes.data(), std::int32_t(bytes.size()), 1);
        out.WriteUInt16(std::uint32_t(claimedLength >= 0 ? claimedLength : length));
        out.WriteBytes(map, keep >= 0 ? keep : length);
        bytes.resize(std::size_t(out.GetWriteBytePosition()));
        return bytes;
    }

    // The payload with the packet's end byte behind it.
    bool Receive(std::vector<std::uint8_t> bytes)
    {
        bytes.push_back(std::uint8_t(APacketLoadMap::s_Type));
        ANetworkBitStream in(ANetworkBitStream{}, bytes.data(), std::int32_t(bytes.size()), 0);
        return APacketLoadMap::Receive(in, -1, true, 0);
    }
    static bool ReceiveUnload()
    {
        std::uint8_t end = std::uint8_t(APacketUnloadMap::s_Type);
        ANetworkBitStream in(ANetworkBitStream{}, &end, 1, 0);
        return APacketUnloadMap::Receive(in, -1, true, 0);
    }
};

TEST(MapPackets, LoadMapFeedsTheClient)
{
    AManagers m;
    ASSERT_TRUE(m.Receive(m.Payload()));
    EXPECT_TRUE(m.client->IsMapAreaReady(AMapAreaCoord{}));

    EXPECT_TRUE(m.ReceiveUnload());
    EXPECT_FALSE(m.client->IsMapAreaReady(AMapAreaCoord{}));

    // A client is never sent these by a player.
    std::vector<std::uint8_t> bytes = m.Payload();
    ANetworkBitStream in(ANetworkBitStream{}, bytes.data(), std::int32_t(bytes.size()), 0);
    EXPECT_FALSE(APacketLoadMap::Receive(in, 0, true, 0));
}

TEST(MapPackets, SkippedInTheModeWithoutMapPackets)
{
    AManagers m;
    g_PacketDispatchMode = 2;
    EXPECT_TRUE(m.Receive(m.Payload()));
    EXPECT_FALSE(m.client->IsMapAreaReady(AMapAreaCoord{}));
    // The skipped load left the area empty, so it is marked as filled by hand to show that the
    // unload is skipped too.
    m.client->GetMapArea()->SetHasContent(true);
    EXPECT_TRUE(m.ReceiveUnload());
    EXPECT_TRUE(m.client->IsMapAreaReady(AMapAreaCoord{}));
}

TEST(MapPackets, BadPayloadsLeaveNoContent)
{
    AManagers m;
    const int length = int(m.Payload().size()) - 4;
    struct Case
    {
        std::int32_t claimed;
        int keep;
        bool accepted;
        const char* what;
    };
    // In the last case the claimed and kept counts agree, so the packet is accepted, yet the map
    // stream inside ends early and must leave nothing behind.
    const Case cases[] = {
        {5000, -1, false, "longer than the packet allows"},
        {0xFFFF, -1, false, "largest 16-bit length"},
        {length, length - 3, false, "bytes missing"},
        {length - 3, length - 3, true, "stream cut off"},
    };
    for (const Case& c : cases)
    {
        QuillTest::LogCapture log;
        EXPECT_EQ(m.Receive(m.Payload(c.claimed, c.keep)), c.accepted) << c.what;
        EXPECT_FALSE(m.client->IsMapAreaReady(AMapAreaCoord{})) << c.what;
        EXPECT_EQ(m.client->GetMapArea()->GetRootSection(), nullptr) << c.what;
    }
}

} // namespace
