// The packet classes of types 0-14. Each holds its type number and its
// handler; types 15-19 belong to the player and rules managers.
#pragma once

#include <cstdint>

#include "Network/NetworkPacket.h"
#include "Platform/Math/D3DXMath.h"
#include "Unit/UnitId.h"

struct AMapAreaCoord;
class APlayerControl;
class AUnit;

#define QUILL_PACKET_CLASS(Class)                                                                  \
    GIMBREL_CLASS(Class)                                                                           \
    static int s_Type;                                                                             \
    static bool Receive(ANetworkBitStream& stream, int sender, bool flag, int extra);

// A beam for a client to draw: kind, map-area coordinate, start, end.
class APacketBeam : public ANetworkPacket
{
    QUILL_PACKET_CLASS(APacketBeam)
    static void Send(int slot, int kind, const AMapAreaCoord& coord, const D3DXVECTOR3& start,
                     const D3DXVECTOR3& end);
};

// A chat line: sender slot + 1 (0 = none), length, the bytes. Clients send
// to the server, which relays the line to every player.
class APacketChat : public ANetworkPacket
{
    QUILL_PACKET_CLASS(APacketChat)
    // Longest text carried, in bytes.
    static constexpr int kMaxTextBytes = 99;
    // To the server; cut to kMaxTextBytes on a character boundary.
    static void Send(const char* text);
};

class APacketChooseVehicle : public ANetworkPacket
{
    QUILL_PACKET_CLASS(APacketChooseVehicle)
};

// A ghost for a player: its id (bit 31: a player reference follows), the
// unit type index, the reference, and the unit's full ghost state. False,
// with nothing sent, when the state does not fit its length byte.
class APacketCreateGhost : public ANetworkPacket
{
    QUILL_PACKET_CLASS(APacketCreateGhost)
    static bool Send(int slot, AUnitId id, AUnit* unit);
};

class APacketDestroyGhost : public ANetworkPacket
{
    QUILL_PACKET_CLASS(APacketDestroyGhost)
    static void Send(int slot, AUnitId id);
};

class APacketInventoryAction : public ANetworkPacket
{
    QUILL_PACKET_CLASS(APacketInventoryAction)
};

// The server's map area for a player slot (its handler and Send live with
// the world map); false when the area is not ready or does not fit.
class APacketLoadMap : public ANetworkPacket
{
    QUILL_PACKET_CLASS(APacketLoadMap)
    static constexpr int kMaxMapBytes = 4096;
    static bool Send(int player);
};

class APacketUnloadMap : public ANetworkPacket
{
    QUILL_PACKET_CLASS(APacketUnloadMap)
    static void Send(int player);
};

// A player joined or left: receiving slot, joined, slot, count after the
// event, player id; a joiner's own packet adds the ids of the slots below.
class APacketNetworkEvent : public ANetworkPacket
{
    QUILL_PACKET_CLASS(APacketNetworkEvent)
    static void Send(int receivingSlot, bool joined, int slot, int count, std::uint32_t id);
};

// The player list at the start of a demo recording: receiving slot, count,
// the ids in slot order.
class APacketNetworkPlaybackStart : public ANetworkPacket
{
    QUILL_PACKET_CLASS(APacketNetworkPlaybackStart)
    static void Send(int receivingSlot);
};

// The local player's control record, client to server.
class APacketPlayerControl : public ANetworkPacket
{
    QUILL_PACKET_CLASS(APacketPlayerControl)
    static void Send(const APlayerControl& control);
};

class APacketRequestMap : public ANetworkPacket
{
    QUILL_PACKET_CLASS(APacketRequestMap)
};

class APacketRequestSpawn : public ANetworkPacket
{
    QUILL_PACKET_CLASS(APacketRequestSpawn)
    static void Send();
};

class APacketTradeVehicle : public ANetworkPacket
{
    QUILL_PACKET_CLASS(APacketTradeVehicle)
    static void Send(int first, int second);
};

// A ghost's state for a player (bit 31 of the id: the player's own unit);
// on the guaranteed stream when full. False, with nothing sent, when the
// state does not fit its length byte.
class APacketUpdateGhost : public ANetworkPacket
{
    QUILL_PACKET_CLASS(APacketUpdateGhost)
    static bool Send(int slot, AUnitId id, AUnit* unit, bool full);
    // Send to each player in the mask below count, ids by player; a shared
    // ghost state is written once per vector encoding.
    static void SendToPlayers(std::uint32_t mask, int count, const AUnitId* ids, AUnit* unit, bool full);
};

// Largest ghost state, the limit of its length byte.
constexpr int kMaxGhostStateBytes = 255;

// The client's ghost of a server unit; null when the type is unknown or has
// no ghost class, a stationary type is skipped in demo playback without map
// packets, the area has no content, or the unit manager refuses the id. A
// unit already holding the id is replaced.
AUnit* CreateGhostUnit(AUnitId id, int typeIndex, int playerIndex, const AMapAreaCoord& coord);
