#include "Network/Packets.h"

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

// Packets whose contents are not read yet are rejected.
bool APacketBeam::Receive(ANetworkBitStream&, int, bool, int)
{
    return false;
}

bool APacketChat::Receive(ANetworkBitStream&, int, bool, int)
{
    return false;
}

bool APacketChooseVehicle::Receive(ANetworkBitStream&, int, bool, int)
{
    return false;
}

bool APacketCreateGhost::Receive(ANetworkBitStream&, int, bool, int)
{
    return false;
}

bool APacketDestroyGhost::Receive(ANetworkBitStream&, int, bool, int)
{
    return false;
}

bool APacketInventoryAction::Receive(ANetworkBitStream&, int, bool, int)
{
    return false;
}

bool APacketLoadMap::Receive(ANetworkBitStream&, int, bool, int)
{
    return false;
}

bool APacketUnloadMap::Receive(ANetworkBitStream&, int, bool, int)
{
    return false;
}

bool APacketNetworkEvent::Receive(ANetworkBitStream&, int, bool, int)
{
    return false;
}

bool APacketNetworkPlaybackStart::Receive(ANetworkBitStream&, int, bool, int)
{
    return false;
}

bool APacketPlayerControl::Receive(ANetworkBitStream&, int, bool, int)
{
    return false;
}

bool APacketRequestMap::Receive(ANetworkBitStream&, int, bool, int)
{
    return false;
}

bool APacketRequestSpawn::Receive(ANetworkBitStream&, int, bool, int)
{
    return false;
}

bool APacketTradeVehicle::Receive(ANetworkBitStream&, int, bool, int)
{
    return false;
}

bool APacketUpdateGhost::Receive(ANetworkBitStream&, int, bool, int)
{
    return false;
}
