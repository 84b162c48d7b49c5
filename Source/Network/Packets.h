// The packet classes of types 0-14. Each holds its type number and its
// handler; types 15-19 belong to the player and rules managers.
#pragma once

#include <cstdint>

#include "Network/NetworkPacket.h"

#define QUILL_PACKET_CLASS(Class)                                                                  \
    GIMBREL_CLASS(Class)                                                                           \
    static int s_Type;                                                                             \
    static bool Receive(ANetworkBitStream& stream, int sender, bool flag, int extra);

class APacketBeam : public ANetworkPacket
{
    QUILL_PACKET_CLASS(APacketBeam)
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

class APacketCreateGhost : public ANetworkPacket
{
    QUILL_PACKET_CLASS(APacketCreateGhost)
};

class APacketDestroyGhost : public ANetworkPacket
{
    QUILL_PACKET_CLASS(APacketDestroyGhost)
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

class APacketPlayerControl : public ANetworkPacket
{
    QUILL_PACKET_CLASS(APacketPlayerControl)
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

class APacketUpdateGhost : public ANetworkPacket
{
    QUILL_PACKET_CLASS(APacketUpdateGhost)
};
