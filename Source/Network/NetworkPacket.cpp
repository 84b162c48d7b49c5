/*
 * Numbers the packet types, frames packets and takes received messages apart packet by packet. A
 * type's number is its index in one table, filled with the game types on first use and extended by
 * later registration. DispatchPackets reads a type byte, calls the handler that parses the
 * payload, then checks the end byte; a failure marks the stream failed and ends the message.
 * DispatchReceived wraps it for live data and sets the peer whose log lines are being limited.
 * That peer, the sender, the mode and the line counts are plain shared variables with no lock
 * here, so dispatches must not overlap on different threads.
 */
#include "Network/NetworkPacket.h"

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <iterator>
#include <string>

#include "Gimbrel/Log.h"
#include "Gimbrel/LogGate.h"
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

// Entries below Count are in use and an entry's index is its packet number. Append adds at the end
// and nothing is removed, so a number once given stays valid.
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

// One row of the registration list; Number points at the static variable that receives the type's
// number.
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
    // The row index becomes the packet number: APacketBeam gets 0, APacketChat 1 and the rules
    // state 19, so inserting a row renumbers those behind it. Rows 15 to 17 share the class record
    // of AClientPlayerManager; their names in the log are equal and the number alone tells them
    // apart.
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
        // Append returns the next free index, which equals i only if the table was empty when the
        // loop began.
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
    // The table is passed in because calling Table() from RegisterGameTypes would re-enter the
    // initialisation of this very static. Later calls skip the registration, as a local static is
    // initialised once.
    static const bool s_bGameTypes = (RegisterGameTypes(table), true);
    (void)s_bGameTypes;
    return table;
}

// The game's types exist before main even when nothing else registers one.
[[maybe_unused]] const bool s_bTableBuilt = (Table(), true);

// Log lines caused by one peer's messages: the first kFreeLines of each
// second are written, the rest counted and told in one line afterwards.
constexpr int kFreeLines = 5;
constexpr auto kLineWindow = std::chrono::seconds(1);
// Lies below the server's -1, so it matches no real sender.
constexpr int kNoPeer = -2;

struct APeerLines
{
    std::chrono::steady_clock::time_point WindowStart{};
    int Written = 0;
    int Held = 0;
};

APeerLines s_PeerLines[1 + ANetworkPacketBuffers::kPlayerSlots]; // the server (-1), then the players
int s_LinePeer = kNoPeer;  // the peer whose message is being dispatched
int s_LinesAsked = 0;      // lines asked for in the current dispatch, held ones too
int s_DispatchSender = 0;  // the sender of the current dispatch
int s_DispatchMode = 0;
// Above 0 while DispatchPackets runs, nested calls included; RejectPacket names a peer only then.
int s_DispatchDepth = 0;
APacketLineClock s_pLineClock = nullptr;

std::chrono::steady_clock::time_point Now()
{
    return s_pLineClock ? s_pLineClock() : std::chrono::steady_clock::now();
}

APeerLines* PeerLinesOf(int sender)
{
    // The server's -1 maps to entry 0 and player slot 3 to entry 4; a sender outside the array
    // gives null.
    const int index = sender + 1;
    if (index < 0 || index >= int(std::size(s_PeerLines)))
        return nullptr;
    return &s_PeerLines[index];
}

// "player slot 3", "the server", or "the demo" for played-back data.
std::string PeerName(int sender, int mode)
{
    if (mode != 0)
        return "the demo";
    if (sender < 0)
        return "the server";
    return "player slot " + std::to_string(sender);
}

// Starts a new window once the last is over, telling what it held back.
void TurnLineWindow(APeerLines& lines, int sender)
{
    const auto now = Now();
    if (now - lines.WindowStart < kLineWindow)
        return;
    if (lines.Held > 0)
    {
        // The gate is lifted for this one line. Under PeerLineGate the warning would come back
        // here before the window is renewed, see Held still above 0 and recurse without end.
        const TLogGate gate = SetThreadLogGate(nullptr);
        LogWarning("%i more log lines about messages from %s held back\n", lines.Held,
                   PeerName(sender, 0).c_str());
        SetThreadLogGate(gate);
    }
    lines = APeerLines{now, 0, 0};
}

// The gate of every line logged while a message is dispatched.
bool PeerLineGate(int)
{
    // Counted before the decision to write or hold, so DispatchPackets knows that a handler gave
    // its reason even if the limit swallowed the line.
    ++s_LinesAsked;
    APeerLines* lines = s_LinePeer == kNoPeer ? nullptr : PeerLinesOf(s_LinePeer);
    if (!lines)
        return true;
    TurnLineWindow(*lines, s_LinePeer);
    // With 12 lines inside one second, 5 are written and 7 held; the first turn after that second
    // reports the 7 and starts again from zero.
    if (lines->Written < kFreeLines)
    {
        ++lines->Written;
        return true;
    }
    ++lines->Held;
    return false;
}

} // namespace

// Table() has numbered the game types before this appends, so the first type registered here gets
// 20.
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

// The type must come without the flag bit: the receiver compares this byte with the masked type,
// also for packets that were opened with the flag.
void EndPacket(int type, ANetworkBitStream& stream)
{
    stream.WriteUInt8(std::uint32_t(type));
}

// Returns false in every case, so a handler can refuse with "return RejectPacket(...)". Its
// warning passes the line gate and raises s_LinesAsked, which keeps DispatchPackets from adding a
// second line. A reason longer than 199 characters is cut.
bool RejectPacket(int type, const char* format, ...)
{
    char reason[200];
    va_list args;
    va_start(args, format);
    std::vsnprintf(reason, sizeof reason, format, args);
    va_end(args);
    if (s_DispatchDepth > 0)
        LogWarning("Rejected packet of type %i (%s) from %s: %s\n", type, GetPacketTypeName(type),
                   PeerName(s_DispatchSender, s_DispatchMode).c_str(), reason);
    else
        LogWarning("Rejected packet of type %i (%s): %s\n", type, GetPacketTypeName(type), reason);
    return false;
}

bool RejectPacketValue(int type, const char* what, int value)
{
    return RejectPacket(type, "%s %i", what, value);
}

void DispatchPackets(ANetworkBitStream& stream, int sender, int mode)
{
    const APacketTable& table = Table();
    // Stays set after the return, unlike the sender and mode below, which are restored.
    g_PacketDispatchMode = mode;
    const int loss = g_TestPacketLoss.GetInt();
    // One draw decides for the whole message: with a loss of 30, draws 0 to 29 lose it. Only data
    // from the server is affected.
    const bool lossy = loss > 0 && sender == -1 && g_TimeRandom.GetInt(0, 99) < loss;

    // The outer gate, count, sender and mode are saved here and put back after the loop, so a
    // handler may itself cause a dispatch.
    const TLogGate outerGate = SetThreadLogGate(&PeerLineGate);
    const int outerAsked = s_LinesAsked;
    const int outerSender = s_DispatchSender;
    const int outerMode = s_DispatchMode;
    s_DispatchSender = sender;
    s_DispatchMode = mode;
    ++s_DispatchDepth;
    // The first packet that fails ends the message: what follows it cannot
    // be told apart from its own bytes.
    while (stream.GetReadPositionBits() < stream.GetWritePositionBits())
    {
        std::uint8_t typeByte = 0;
        if (!stream.ReadUInt8(typeByte))
            break; // a partial last byte: nothing more can be read
        // A type byte of 0x83 gives flag true and type 3.
        const bool flag = (typeByte & kPacketFlagBit) != 0;
        const int type = typeByte & kPacketTypeMask;
        // Flagged packets get through the simulated loss; the first one without the flag drops the
        // rest. The stream is not marked failed, so a demo playback goes on.
        if (!flag && lossy)
            break;
        const std::string peer = PeerName(sender, mode);
        // Reset for each packet, so the count after the handler shows whether that handler logged
        // anything.
        s_LinesAsked = 0;
        if (type >= table.Count || !table.Types[type].Handler)
        {
            LogWarning("Unknown packet type %i from %s; the rest of the message is dropped\n", type,
                       peer.c_str());
            stream.MarkFailed();
            break;
        }
        if (!table.Types[type].Handler(stream, sender, flag, 0))
        {
            // A handler that told why needs no second line.
            if (s_LinesAsked == 0)
                LogWarning("Refused packet of type %i (%s) from %s; the rest of the message is dropped\n",
                           type, GetPacketTypeName(type), peer.c_str());
            // This function returns nothing; the mark on the stream is how a caller such as
            // FeedItem learns of the failure.
            stream.MarkFailed();
            break;
        }
        // By now the handler has already acted on the payload, so a mismatch cannot undo it.
        // Handlers that must not act on a bad packet ask PacketEndFollows first.
        std::uint8_t endByte = 0;
        if (stream.ReadUInt8(endByte) && endByte == type)
            continue;
        LogWarning("Packet end failed for type %i (%s) from %s; the rest of the message is dropped\n", type,
                   GetPacketTypeName(type), peer.c_str());
        stream.MarkFailed();
        break;
    }
    --s_DispatchDepth;
    s_DispatchSender = outerSender;
    s_DispatchMode = outerMode;
    s_LinesAsked = outerAsked;
    SetThreadLogGate(outerGate);
}

void DispatchReceived(ANetworkBitStream& stream, int sender)
{
    const int outer = s_LinePeer;
    s_LinePeer = sender;
    // Done before the dispatch so that lines held back in an earlier second are reported ahead of
    // this message's own.
    if (APeerLines* lines = PeerLinesOf(sender))
        TurnLineWindow(*lines, sender);
    DispatchPackets(stream, sender, 0);
    s_LinePeer = outer;
}

bool PacketEndFollows(const ANetworkBitStream& stream, int type)
{
    // Peeking leaves the byte in place for the end check in DispatchPackets.
    std::uint8_t endByte = 0;
    return stream.PeekUInt8(endByte) && endByte == type;
}

void TellHeldPeerLines()
{
    // TurnLineWindow still does nothing for a peer whose second is not over, so calling this every
    // step is harmless to the limit.
    for (int sender = -1; sender < ANetworkPacketBuffers::kPlayerSlots; ++sender)
        if (APeerLines* lines = PeerLinesOf(sender); lines && lines->Held > 0)
            TurnLineWindow(*lines, sender);
}

void SetPacketLineClock(APacketLineClock clock)
{
    s_pLineClock = clock;
}
