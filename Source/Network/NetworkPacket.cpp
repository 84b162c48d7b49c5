#include "Network/NetworkPacket.h"

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <iterator>

#include "Gimbrel/Log.h"
#include "Gimbrel/Random.h"
#include "Network/NetworkConVars.h"
#include "Network/NetworkPacketBuffers.h"
#include "Network/Packets.h"
#include "Player/PlayerManager.h"
#include "Root/SystemManager.h"
#include "Rules/GameRulesManager.h"

GIMBREL_REGISTER_CLASS(ANetworkPacket, Gimbrel::TObject)

int g_PacketDispatchMode = 0;

namespace
{

struct APacketTable
{
    APacketType Types[kPacketTypeCapacity];
    int Count = 0;
};

int Append(APacketTable& table, Gimbrel::TClassInfo* classInfo, APacketHandler handler)
{
    if (table.Count >= kPacketTypeCapacity)
        GIMBREL_CRITICAL_ERROR("Too many packet types (%i)", table.Count + 1);
    table.Types[table.Count].ClassInfo = classInfo;
    table.Types[table.Count].Handler = handler;
    return table.Count++;
}

struct AGameType
{
    Gimbrel::TClassInfo* ClassInfo;
    APacketHandler Handler;
    int* Number;
};

// The game's types in the order of their numbers, which peers and demo
// files rely on.
void RegisterGameTypes(APacketTable& table)
{
    const AGameType types[kGamePacketTypeCount] = {
        {APacketBeam::StaticClassInfo(), &APacketBeam::Receive, &APacketBeam::s_Type},
        {APacketChat::StaticClassInfo(), &APacketChat::Receive, &APacketChat::s_Type},
        {APacketChooseVehicle::StaticClassInfo(), &APacketChooseVehicle::Receive,
         &APacketChooseVehicle::s_Type},
        {APacketCreateGhost::StaticClassInfo(), &APacketCreateGhost::Receive,
         &APacketCreateGhost::s_Type},
        {APacketDestroyGhost::StaticClassInfo(), &APacketDestroyGhost::Receive,
         &APacketDestroyGhost::s_Type},
        {APacketInventoryAction::StaticClassInfo(), &APacketInventoryAction::Receive,
         &APacketInventoryAction::s_Type},
        {APacketLoadMap::StaticClassInfo(), &APacketLoadMap::Receive, &APacketLoadMap::s_Type},
        {APacketUnloadMap::StaticClassInfo(), &APacketUnloadMap::Receive,
         &APacketUnloadMap::s_Type},
        {APacketNetworkEvent::StaticClassInfo(), &APacketNetworkEvent::Receive,
         &APacketNetworkEvent::s_Type},
        {APacketNetworkPlaybackStart::StaticClassInfo(), &APacketNetworkPlaybackStart::Receive,
         &APacketNetworkPlaybackStart::s_Type},
        {APacketPlayerControl::StaticClassInfo(), &APacketPlayerControl::Receive,
         &APacketPlayerControl::s_Type},
        {APacketRequestMap::StaticClassInfo(), &APacketRequestMap::Receive,
         &APacketRequestMap::s_Type},
        {APacketRequestSpawn::StaticClassInfo(), &APacketRequestSpawn::Receive,
         &APacketRequestSpawn::s_Type},
        {APacketTradeVehicle::StaticClassInfo(), &APacketTradeVehicle::Receive,
         &APacketTradeVehicle::s_Type},
        {APacketUpdateGhost::StaticClassInfo(), &APacketUpdateGhost::Receive,
         &APacketUpdateGhost::s_Type},
        {AClientPlayerManager::StaticClassInfo(), &AClientPlayerManager::ReceivePlayerCounts,
         &AClientPlayerManager::s_PlayerCountsType},
        {AClientPlayerManager::StaticClassInfo(), &AClientPlayerManager::ReceiveAIRemoved,
         &AClientPlayerManager::s_AIRemovedType},
        {AClientPlayerManager::StaticClassInfo(), &AClientPlayerManager::ReceivePlayerUpdate,
         &AClientPlayerManager::s_PlayerUpdateType},
        {AServerPlayerManager::StaticClassInfo(), &AServerPlayerManager::ReceiveCharacterInfo,
         &AServerPlayerManager::s_CharacterInfoType},
        {AClientGameRulesManager::StaticClassInfo(), &AClientGameRulesManager::ReceiveRulesState,
         &AClientGameRulesManager::s_RulesStateType},
    };
    for (int i = 0; i < kGamePacketTypeCount; ++i)
    {
        const int number = Append(table, types[i].ClassInfo, types[i].Handler);
        if (number != i)
            GIMBREL_CRITICAL_ERROR("Packet type %i registered as %i", i, number);
        *types[i].Number = number;
    }
}

// Built on first use, whichever comes first: a static initialiser that
// registers a type, a lookup or a dispatch.
APacketTable& Table()
{
    static APacketTable table;
    static const bool s_bGameTypes = (RegisterGameTypes(table), true);
    (void)s_bGameTypes;
    return table;
}

// The game's types exist before main even when nothing else registers one.
[[maybe_unused]] const bool s_bTableBuilt = (Table(), true);

// Per-buffer warning state of the dispatch in progress.
struct ABufferWarnings
{
    bool EndFailure = false;
    bool BadValue = false;
};

ABufferWarnings s_Warnings;
int s_DispatchDepth = 0;

// Warnings about one peer's bad packets: the first kFreeWarnings of each
// second are logged, the rest counted and told in one line afterwards.
constexpr int kFreeWarnings = 5;
constexpr auto kWarningWindow = std::chrono::seconds(1);
constexpr int kNoPeer = -2;

struct APeerWarnings
{
    std::chrono::steady_clock::time_point WindowStart{};
    int Logged = 0;
    int Held = 0;
};

APeerWarnings s_PeerWarnings[1 + ANetworkPacketBuffers::kPlayerSlots]; // the server (-1), then the players
int s_WarningPeer = kNoPeer; // the peer whose message is being dispatched

APeerWarnings* PeerWarningsOf(int sender)
{
    const int index = sender + 1;
    if (index < 0 || index >= int(std::size(s_PeerWarnings)))
        return nullptr;
    return &s_PeerWarnings[index];
}

// Starts a new window once the last is over, telling what it held back.
void TurnWarningWindow(APeerWarnings& warnings, int sender)
{
    const auto now = std::chrono::steady_clock::now();
    if (now - warnings.WindowStart < kWarningWindow)
        return;
    if (warnings.Held > 0)
        LogWarning("%i more warnings about bad packets from %s %i held back in the last second\n",
                   warnings.Held, sender < 0 ? "the server" : "player slot", sender < 0 ? 0 : sender);
    warnings = APeerWarnings{now, 0, 0};
}

// Whether a warning about the current message may be logged.
bool MayWarn()
{
    APeerWarnings* warnings = s_WarningPeer == kNoPeer ? nullptr : PeerWarningsOf(s_WarningPeer);
    if (!warnings)
        return true;
    TurnWarningWindow(*warnings, s_WarningPeer);
    if (warnings->Logged < kFreeWarnings)
    {
        ++warnings->Logged;
        return true;
    }
    ++warnings->Held;
    return false;
}

} // namespace

int RegisterPacketType(Gimbrel::TClassInfo* classInfo, APacketHandler handler)
{
    return Append(Table(), classInfo, handler);
}

int GetPacketTypeCount()
{
    return Table().Count;
}

const APacketType& GetPacketType(int type)
{
    return Table().Types[type];
}

const char* GetPacketTypeName(int type)
{
    const APacketTable& table = Table();
    if (type < 0 || type >= table.Count || !table.Types[type].ClassInfo ||
        !table.Types[type].ClassInfo->GetName())
        return "?";
    return table.Types[type].ClassInfo->GetName();
}

void EndPacket(int type, ANetworkBitStream& stream)
{
    stream.WriteUInt8(std::uint32_t(type));
}

bool RejectPacket(int type, const char* format, ...)
{
    if ((s_DispatchDepth == 0 || !s_Warnings.BadValue) && MayWarn())
    {
        char reason[200];
        va_list args;
        va_start(args, format);
        std::vsnprintf(reason, sizeof reason, format, args);
        va_end(args);
        LogWarning("Rejected packet of type %i (%s): %s\n", type, GetPacketTypeName(type), reason);
    }
    if (s_DispatchDepth > 0)
        s_Warnings.BadValue = true;
    return false;
}

bool RejectPacketValue(int type, const char* what, int value)
{
    return RejectPacket(type, "%s %i", what, value);
}

void DispatchPackets(ANetworkBitStream& stream, int sender, int mode)
{
    const APacketTable& table = Table();
    g_PacketDispatchMode = mode;
    const int loss = g_TestPacketLoss.GetInt();
    const bool lossy = loss > 0 && sender == -1 && g_TimeRandom.GetInt(0, 99) < loss;

    const ABufferWarnings outer = s_Warnings;
    s_Warnings = ABufferWarnings();
    ++s_DispatchDepth;
    while (stream.GetReadPositionBits() < stream.GetWritePositionBits())
    {
        std::uint8_t typeByte = 0;
        if (!stream.ReadUInt8(typeByte))
            break; // a partial last byte: nothing more can be read
        const bool flag = (typeByte & kPacketFlagBit) != 0;
        const int type = typeByte & kPacketTypeMask;
        if (!flag && lossy)
            break;
        if (type < table.Count && table.Types[type].Handler &&
            table.Types[type].Handler(stream, sender, flag, 0))
        {
            std::uint8_t endByte = 0;
            if (stream.ReadUInt8(endByte) && endByte == type)
                continue;
            if (!s_Warnings.EndFailure && MayWarn())
                LogWarning("Packet end failed for type %i (%s)\n", type, GetPacketTypeName(type));
            s_Warnings.EndFailure = true;
        }
        stream.MarkFailed();
    }
    --s_DispatchDepth;
    s_Warnings = outer;
}

void DispatchReceived(ANetworkBitStream& stream, int sender)
{
    const int outer = s_WarningPeer;
    s_WarningPeer = sender;
    if (APeerWarnings* warnings = PeerWarningsOf(sender))
        TurnWarningWindow(*warnings, sender);
    DispatchPackets(stream, sender, 0);
    s_WarningPeer = outer;
}
