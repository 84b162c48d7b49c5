// The player packets 15-18 and the rules delta 19 as peers and demo files
// carry them, handed to both player managers and the client rules manager
// live and in playback. The first byte picks playback (bit 0) and a player
// slot as the sender (bit 1); then each record is one byte choosing the
// type (15 + the low 7 bits % 5; bit 7 the guaranteed flag), that packet's
// payload and its end byte (the type), checked as the dispatcher does.
// After each input every table holds at most 32 players, exactly the slots
// below its count are filled and each player knows its slot.
#include <vector>

#include "FuzzSupport.h"
#include "Network/NetworkBitStream.h"
#include "Network/NetworkManager.h"
#include "Network/NetworkPacket.h"
#include "Player/PlayerInfo.h"
#include "Player/PlayerManager.h"
#include "Rules/GameRulesManager.h"

namespace
{

void CheckTable(const ABasePlayerManager& manager, int table)
{
    const int count = manager.GetPlayerCount(table);
    if (count < 0 || count > ABasePlayerManager::kMaxPlayers)
        Fuzz::Fail("a player count outside 0..32");
    for (int slot = 0; slot < ABasePlayerManager::kMaxPlayers; ++slot)
    {
        const APlayerInfo* player = manager.GetPlayer(slot, table);
        if ((player != nullptr) != (slot < count))
            Fuzz::Fail("a slot filled beyond the count or empty below it");
        if (player && player->GetPlayerIndex() != slot)
            Fuzz::Fail("a player whose index is not its slot");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    const int mode = data[0] & 1;
    const int sender = (data[0] & 2) ? 0 : -1;
    std::vector<std::uint8_t> buffer(data + 1, data + size);
    ANetworkBitStream stream;
    stream.SetBuffer(buffer.data(), std::int32_t(buffer.size()), 0);
    g_pClientPlayerManager->ClearAll();
    g_PacketDispatchMode = mode;
    for (int record = 0; record < 64 && !stream.HasOverflowed(); ++record)
    {
        std::uint8_t choice = 0;
        if (!stream.ReadUInt8(choice))
            break;
        const int type = AClientPlayerManager::s_PlayerCountsType + (choice & kPacketTypeMask) % 5;
        const bool flag = (choice & kPacketFlagBit) != 0;
        const APacketType& entry = GetPacketType(type);
        if (!entry.Handler(stream, type == AServerPlayerManager::s_CharacterInfoType ? -sender - 1 : sender, flag,
                           0))
            break;
        std::uint8_t end = 0;
        if (!stream.ReadUInt8(end) || end != type)
            break;
    }
    g_PacketDispatchMode = 0;
    for (const ABasePlayerManager* manager :
         {static_cast<ABasePlayerManager*>(g_pClientPlayerManager), static_cast<ABasePlayerManager*>(g_pServerPlayerManager)})
        for (int table = 0; table < ABasePlayerManager::kTableCount; ++table)
            CheckTable(*manager, table);
    if (stream.GetReadBytePosition() > std::int32_t(buffer.size()))
        Fuzz::Fail("a read past the buffer");
    return 0;
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Fuzz::QuietLog();
    ANetworkManager* network = new ANetworkManager;
    new AServerPlayerManager;
    new AClientPlayerManager;
    new AClientGameRulesManager;
    if (!network->StartLocalSession())
        Fuzz::Fail("no local session");
    network->RunEarly(1.0f / 30);
    network->RunLate(1.0f / 30);
    return 0;
}
