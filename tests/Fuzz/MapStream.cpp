// The load-map payload as the server or a demo hands it to a client: the
// first byte picks the vector encoding, the rest is the packet's payload,
// which the packet's end byte follows.
// A read either gives a whole tree with a graph whose checkpoints name real
// rooms, or no content at all.
#include <cstdint>
#include <vector>

#include "FuzzSupport.h"
#include "Network/NetworkBitStream.h"
#include "Network/Packets.h"
#include "Root/Manager.h"
#include "World/MapRoomGraph.h"
#include "World/WorldMapManager.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static AWorldMapManager* client = [] {
        g_NetworkedCreationMode = kCreatingClientSide;
        AWorldMapManager* manager = new AWorldMapManager;
        g_NetworkedCreationMode = kCreatingNoSide;
        manager->CreateMapArea();
        return manager;
    }();
    if (size < 1)
        return 0;
    std::vector<std::uint8_t> payload(data + 1, data + size);
    payload.push_back(std::uint8_t(APacketLoadMap::s_Type));
    ANetworkBitStream encoding;
    encoding.SetVectorEncoding(data[0] & 1 ? Gimbrel::TVectorEncoding::Raw : Gimbrel::TVectorEncoding::Compact);
    ANetworkBitStream stream(encoding, payload.data(), std::int32_t(payload.size()), 0);
    APacketLoadMap::Receive(stream, -1, true, 0);

    AMapArea* area = client->GetMapArea();
    if (area->HasContent())
    {
        if (!area->GetRootSection())
            Fuzz::Fail("content without a section tree");
        if (AMapRoomGraph* graph = area->GetRoomGraph())
        {
            for (int i = 0; i < graph->GetCheckpointCount(); ++i)
                if (!graph->GetCheckpointRoom(i))
                    Fuzz::Fail("checkpoint without its room");
        }
    }
    else if (area->GetRootSection() || area->GetRoomGraph())
        Fuzz::Fail("a tree or graph without content");
    client->ClearMapArea();
    return 0;
}
