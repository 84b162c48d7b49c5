/*
 * Registers the additional packet type during static initialization, with a handler that accepts
 * everything.
 */
#include "ExtraType.h"

GIMBREL_REGISTER_CLASS(APacketExtra, ANetworkPacket)

namespace
{
bool Accept(ANetworkBitStream&, int, bool, int)
{
    return true;
}
} // namespace

int g_ExtraType = RegisterPacketType(APacketExtra::StaticClassInfo(), &Accept);
