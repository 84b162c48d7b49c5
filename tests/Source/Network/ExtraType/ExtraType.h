/*
 * Declares one additional packet type and the number it registers under.
 */
#pragma once

#include "Network/NetworkPacket.h"

class APacketExtra : public ANetworkPacket
{
    GIMBREL_CLASS(APacketExtra)
};

extern int g_ExtraType;
