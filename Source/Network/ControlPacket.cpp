// The player-control packet: a client's control record for its unit.
#include "Network/NetworkBitStream.h"
#include "Network/Packets.h"
#include "Player/PlayerManager.h"
#include "Unit/UnitControllable.h"

void APacketPlayerControl::Send(const APlayerControl& control)
{
    ANetworkBitStream* stream = BeginPacketToServer(s_Type, true);
    control.Write(*stream);
    EndPacket(s_Type, *stream);
}

// Only clients send control records; one from the server side (a demo or
// the server's own stream) names no player.
bool APacketPlayerControl::Receive(ANetworkBitStream& stream, int sender, bool, int)
{
    if (sender < 0)
        return false;
    APlayerControl control;
    if (!control.Read(stream, sender))
        return false;
    if (!PacketEndFollows(stream, s_Type))
        return true; // the end check drops it
    if (!g_pServerPlayerManager || sender >= g_pServerPlayerManager->GetHumanCount(0))
        return true;
    AUnit* unit = g_pServerPlayerManager->GetPlayerUnit(sender, 0);
    if (unit && unit->GetClassInfo()->IsKindOf(ASVUnitControllable::StaticClassInfo()))
        static_cast<ASVUnitControllable*>(unit)->SetControl(control);
    return true;
}
