/*
 * Reads and writes chat, vehicle, inventory, spawn and player-list packets for both ends of a
 * connection. A Send begins a packet on a bit stream, writes its fields in a fixed order and
 * closes it with EndPacket; a Receive that reads fields must take them in that same order. The
 * sender argument gives the direction: a player slot on the server, a negative value on a client.
 * Handlers that act on their packet read all fields and call PacketEndFollows first, so a damaged
 * packet has no effect. Chat reaching the server must also pass a per-player allowance before it
 * is relayed.
 */
#include "Network/Packets.h"

#include <algorithm>
#include <chrono>
#include <string>

#include "Gimbrel/String.h"
#include "Network/NetworkManager.h"
#include "Network/NetworkPacketBuffers.h"
#include "Network/ServerNetworkInterface.h"
#include "Platform/Net/Wire.h"
#include "Player/Character/CharacterAction.h"
#include "Player/PlayerInfo.h"
#include "Player/PlayerManager.h"
#include "Root/GameState.h"

// Type numbers are filled in by the packet table.
int APacketBeam::s_Type = -1;
int APacketChat::s_Type = -1;
int APacketChooseVehicle::s_Type = -1;
int APacketCreateGhost::s_Type = -1;
int APacketDestroyGhost::s_Type = -1;
int APacketInventoryAction::s_Type = -1;
int APacketLoadMap::s_Type = -1;
int APacketUnloadMap::s_Type = -1;
int APacketNetworkEvent::s_Type = -1;
int APacketNetworkPlaybackStart::s_Type = -1;
int APacketPlayerControl::s_Type = -1;
int APacketRequestMap::s_Type = -1;
int APacketRequestSpawn::s_Type = -1;
int APacketTradeVehicle::s_Type = -1;
int APacketUpdateGhost::s_Type = -1;

GIMBREL_REGISTER_CLASS(APacketBeam, ANetworkPacket)
GIMBREL_REGISTER_CLASS(APacketChat, ANetworkPacket)
GIMBREL_REGISTER_CLASS(APacketChooseVehicle, ANetworkPacket)
GIMBREL_REGISTER_CLASS(APacketCreateGhost, ANetworkPacket)
GIMBREL_REGISTER_CLASS(APacketDestroyGhost, ANetworkPacket)
GIMBREL_REGISTER_CLASS(APacketInventoryAction, ANetworkPacket)
GIMBREL_REGISTER_CLASS(APacketLoadMap, ANetworkPacket)
GIMBREL_REGISTER_CLASS(APacketUnloadMap, ANetworkPacket)
GIMBREL_REGISTER_CLASS(APacketNetworkEvent, ANetworkPacket)
GIMBREL_REGISTER_CLASS(APacketNetworkPlaybackStart, ANetworkPacket)
GIMBREL_REGISTER_CLASS(APacketPlayerControl, ANetworkPacket)
GIMBREL_REGISTER_CLASS(APacketRequestMap, ANetworkPacket)
GIMBREL_REGISTER_CLASS(APacketRequestSpawn, ANetworkPacket)
GIMBREL_REGISTER_CLASS(APacketTradeVehicle, ANetworkPacket)
GIMBREL_REGISTER_CLASS(APacketUpdateGhost, ANetworkPacket)

namespace
{

// The caller has already begun the packet on this stream. The length travels in one byte and the
// receiver rejects more than kMaxTextBytes, so the text must be cut before it gets here.
void WriteChat(ANetworkBitStream* stream, int senderByte, const char* text, int length)
{
    stream->WriteUInt8(std::uint32_t(senderByte));
    stream->WriteUInt8(std::uint32_t(length));
    stream->WriteBytes(text, length);
    EndPacket(APacketChat::s_Type, *stream);
}

// How many lines a player may chat: a burst of kChatBurst, then
// kChatLinesPerSecond. The rest is dropped.
constexpr double kChatBurst = 6.0;
constexpr double kChatLinesPerSecond = 3.0;

// A bucket of lines that drains by one per chat line and refills with time. PlayerId records whose
// bucket it is, because a slot can pass to another player.
struct AChatAllowance
{
    std::uint32_t PlayerId = AServerNetworkInterface::kNoPlayerId;
    double Lines = kChatBurst;
    std::chrono::steady_clock::time_point Filled{};
    bool Told = false; // the drops of this run of lines were logged
};

AChatAllowance s_ChatAllowances[ANetworkPacketBuffers::kPlayerSlots];

// Whether the player in the slot may chat a line now. The host's own player
// in a local session is never held back.
bool MayChat(int slot)
{
    AServerNetworkInterface* server = g_pNetworkManager ? g_pNetworkManager->GetServerInterface() : nullptr;
    if (!server || slot < 0 || slot >= ANetworkPacketBuffers::kPlayerSlots)
        return true;
    const std::uint32_t id = server->GetClientId(slot);
    // Both conditions matter: in a session without a linked client, the host id alone earns no
    // exemption.
    if (id == server->GetHostPlayerId() && server->GetLinkedClient())
        return true;
    AChatAllowance& allowance = s_ChatAllowances[slot];
    const auto now = std::chrono::steady_clock::now();
    // When a player leaves, the last player moves into the freed slot, so the slot number alone
    // does not identify a bucket. A different id starts again with a full burst.
    if (allowance.PlayerId != id)
        allowance = AChatAllowance{id, kChatBurst, now, false};
    const double seconds = std::chrono::duration<double>(now - allowance.Filled).count();
    // The refill follows the elapsed time and stops at the burst size. Six lines sent at once
    // empty the bucket and a seventh is dropped; about a third of a second later one more line is
    // allowed, and after two quiet seconds the full six are back.
    allowance.Lines = std::min(kChatBurst, allowance.Lines + seconds * kChatLinesPerSecond);
    allowance.Filled = now;
    if (allowance.Lines >= 1.0)
    {
        allowance.Lines -= 1.0;
        allowance.Told = false;
        return true;
    }
    // Only the first drop of a run is logged, so a flood of chat does not become a flood of log
    // lines. The next accepted line clears Told and arms the warning again.
    if (!allowance.Told)
        LogWarning("Chat from player slot %i is dropped: more than %g lines a second\n", slot,
                   kChatLinesPerSecond);
    allowance.Told = true;
    return false;
}

} // namespace

void APacketChat::Send(const char* text)
{
    const std::string cut = Platform::Net::Wire::CutUtf8(text ? text : "", kMaxTextBytes);
    // The sender byte is 0 here because the server fills in the real slot when it relays the line.
    WriteChat(BeginPacketToServer(s_Type, false), 0, cut.data(), int(cut.size()));
}

bool APacketChat::Receive(ANetworkBitStream& stream, int sender, bool, int)
{
    std::uint8_t senderByte = 0;
    std::uint8_t length = 0;
    if (!stream.ReadUInt8(senderByte) || !stream.ReadUInt8(length))
        return false;
    // This check must stay ahead of ReadBytes: it keeps the read, and the NUL written after it,
    // inside the 100-byte buffer.
    if (length > kMaxTextBytes)
        return RejectPacketValue(s_Type, "text length", length);
    char text[kMaxTextBytes + 1] = {};
    if (!stream.ReadBytes(text, length))
        return false;
    text[length] = '\0';
    // A line whose packet fails its end check is neither shown nor relayed.
    if (!PacketEndFollows(stream, s_Type))
        return true; // the end check drops it
    if (sender < 0)
    {
        AGameState* top = g_pClientStateManager ? g_pClientStateManager->GetTopState() : nullptr;
        // The byte holds slot + 1, so 1 becomes slot 0 and 0 becomes -1, meaning no sender.
        if (top)
            top->OnChatMessage(text, int(senderByte) - 1);
        return true;
    }
    // Tested after the end check, so a damaged packet costs the player no line. A held-back line
    // is still a well-formed packet, hence true.
    if (!MayChat(sender))
        return true;
    // The client's own sender byte is never trusted; the text ends at a NUL,
    // and bytes that are not UTF-8 become U+FFFD.
    std::string valid;
    Gimbrel::CopyValidUtf8(valid, text);
    // Cut again, because U+FFFD takes three bytes in UTF-8: replacing single bad bytes can push a
    // 99-byte line past the limit.
    valid = Platform::Net::Wire::CutUtf8(valid, kMaxTextBytes);
    const int count = g_pNetworkManager ? g_pNetworkManager->GetPlayerCount() : 0;
    // The sender's slot is included, so players see their own line when it comes back from the
    // server.
    for (int slot = 0; slot < count; ++slot)
        WriteChat(BeginPacketToClient(s_Type, slot, false), sender + 1, valid.data(), int(valid.size()));
    return true;
}

bool APacketChooseVehicle::Receive(ANetworkBitStream& stream, int sender, bool, int)
{
    std::uint8_t vehicle = 0;
    // Accepts a packet from a player slot whose vehicle byte is not zero; the value itself is not
    // kept here.
    return sender >= 0 && stream.ReadUInt8(vehicle) && vehicle > 0;
}

bool APacketInventoryAction::Receive(ANetworkBitStream& stream, int sender, bool, int)
{
    ACharacterAction action;
    if (sender < 0 || !action.Read(stream))
        return false;
    APlayerInfo* player = g_pServerPlayerManager ? g_pServerPlayerManager->GetPlayer(sender, 0) : nullptr;
    if (!player)
        return false;
    if (!PacketEndFollows(stream, s_Type))
        return true; // the end check drops it
    // Applied only after the end check, so an action from a damaged packet never reaches the
    // player.
    player->ApplyAction(action); // a refused action still ends the packet well
    return true;
}

bool APacketRequestMap::Receive(ANetworkBitStream&, int, bool, int)
{
    return true;
}

void APacketRequestSpawn::Send()
{
    // The request has no fields; its type and its sender say everything.
    EndPacket(s_Type, *BeginPacketToServer(s_Type, true));
}

bool APacketRequestSpawn::Receive(ANetworkBitStream&, int sender, bool, int)
{
    return sender >= 0;
}

void APacketTradeVehicle::Send(int first, int second)
{
    ANetworkBitStream* stream = BeginPacketToServer(s_Type, true);
    stream->WriteUInt8(std::uint32_t(first));
    stream->WriteUInt8(std::uint32_t(second));
    EndPacket(s_Type, *stream);
}

// No server action exists for a trade.
bool APacketTradeVehicle::Receive(ANetworkBitStream&, int, bool, int)
{
    return false;
}

namespace
{

constexpr int kMaxPlayers = AServerNetworkInterface::kMaxPlayers;

AServerNetworkInterface* ServerInterface()
{
    return g_pNetworkManager ? g_pNetworkManager->GetServerInterface() : nullptr;
}

// Without a server interface this gives kNoPlayerId, the same answer as for a slot outside the
// table.
std::uint32_t ClientId(int slot)
{
    AServerNetworkInterface* server = ServerInterface();
    return server ? server->GetClientId(slot) : AServerNetworkInterface::kNoPlayerId;
}

// Reads count ids; false when the stream ran out.
bool ReadIds(ANetworkBitStream& stream, int count, std::uint32_t* ids)
{
    for (int i = 0; i < count; ++i)
    {
        std::int32_t id = 0;
        if (!stream.ReadInt32(id))
            return false;
        ids[i] = std::uint32_t(id);
    }
    return true;
}

} // namespace

void APacketNetworkEvent::Send(int receivingSlot, bool joined, int slot, int count, std::uint32_t id)
{
    ANetworkBitStream* stream = BeginPacketToClient(s_Type, receivingSlot, true);
    stream->WriteUInt8(std::uint32_t(receivingSlot));
    stream->WriteUInt8(joined ? 1 : 0);
    stream->WriteUInt8(std::uint32_t(slot));
    stream->WriteUInt8(std::uint32_t(count));
    stream->WriteInt32(std::int32_t(id));
    // Only the joiner's own packet carries the earlier ids: a player joining in slot 2 is sent
    // those of slots 0 and 1. Receive decides by the same test whether to read the list, so the
    // two must change together.
    if (joined && receivingSlot == slot)
        for (int i = 0; i < slot; ++i)
            stream->WriteInt32(std::int32_t(ClientId(i)));
    EndPacket(s_Type, *stream);
}

bool APacketNetworkEvent::Receive(ANetworkBitStream& stream, int sender, bool, int)
{
    if (sender != -1)
        return false;
    std::int32_t receivingSlot = 0, joined = 0, slot = 0, count = 0, id = 0;
    stream.ReadUInt8ToInt(receivingSlot);
    stream.ReadUInt8ToInt(joined);
    stream.ReadUInt8ToInt(slot);
    stream.ReadUInt8ToInt(count);
    stream.ReadInt32(id);
    // One test covers all five reads above; the zeros they start from are not used after an
    // overflow.
    if (stream.HasOverflowed())
        return false;
    // A leave's new count must leave room for the moved entry.
    const bool inRange = receivingSlot < kMaxPlayers && slot < kMaxPlayers && count <= kMaxPlayers &&
                         (joined ? slot < count : slot <= count && count < kMaxPlayers);
    // A join into slot 2 needs a count of at least 3. When the last of four players leaves, slot 3
    // with a new count of 3 is valid, since the count is already the lower one.
    if (!inRange)
        return RejectPacket(s_Type, "receiving slot %i, joined %i, slot %i, count %i", receivingSlot,
                            joined, slot, count);
    std::uint32_t earlier[kMaxPlayers];
    const int earlierCount = joined && slot == receivingSlot ? slot : 0;
    if (!ReadIds(stream, earlierCount, earlier))
        return false;
    if (!PacketEndFollows(stream, s_Type))
        return true; // the end check drops it
    const bool playback = g_PacketDispatchMode != 0;
    if (!g_pNetworkManager)
        return true;
    // The earlier players are replayed as joins with a growing count, before the receiver's own
    // join. For slot 2 that gives slot 0 with count 1, slot 1 with count 2, then the packet's own
    // event.
    for (int i = 0; i < earlierCount; ++i)
        g_pNetworkManager->OnNetworkEvent(false, playback, receivingSlot, true, i, i + 1, earlier[i]);
    g_pNetworkManager->OnNetworkEvent(false, playback, receivingSlot, joined != 0, slot, count,
                                      std::uint32_t(id));
    return true;
}

void APacketNetworkPlaybackStart::Send(int receivingSlot)
{
    AServerNetworkInterface* server = ServerInterface();
    const int count = server ? server->GetPlayerCount() : 0;
    ANetworkBitStream* stream = BeginPacketToClient(s_Type, receivingSlot, true);
    stream->WriteUInt8(std::uint32_t(receivingSlot));
    stream->WriteUInt8(std::uint32_t(count));
    // Without a server the count is 0, so the loop never touches the null pointer.
    for (int i = 0; i < count; ++i)
        stream->WriteInt32(std::int32_t(server->GetClientId(i)));
    EndPacket(s_Type, *stream);
}

bool APacketNetworkPlaybackStart::Receive(ANetworkBitStream& stream, int sender, bool, int)
{
    if (sender != -1)
        return false;
    std::int32_t receivingSlot = 0, count = 0;
    stream.ReadUInt8ToInt(receivingSlot);
    stream.ReadUInt8ToInt(count);
    if (stream.HasOverflowed())
        return false;
    // The count must be checked before ReadIds, which writes that many entries into an array of
    // kMaxPlayers.
    if (receivingSlot >= kMaxPlayers || count > kMaxPlayers)
        return RejectPacket(s_Type, "receiving slot %i, count %i", receivingSlot, count);
    std::uint32_t ids[kMaxPlayers];
    if (!ReadIds(stream, count, ids))
        return false;
    if (!PacketEndFollows(stream, s_Type))
        return true; // the end check drops it
    // Live, the ids are read and ignored.
    if (g_PacketDispatchMode == 0 || !g_pNetworkManager)
        return true;
    // The list is rebuilt as one join per slot in ascending order, each with the count reached so
    // far: three ids give counts 1, 2 and 3.
    for (int i = 0; i < count; ++i)
        g_pNetworkManager->OnNetworkEvent(false, true, receivingSlot, true, i, i + 1, ids[i]);
    return true;
}
