// Console variables of the network code.
#pragma once

#include "Root/ConVar.h"

// Packet dispatch drops packets for testing; never saved.
extern AConVar g_TestPacketLoss;
// The interfaces never hand received buffers back to the transport, for
// testing the checks that find it; never saved.
extern AConVar g_TestKeepBuffers;
