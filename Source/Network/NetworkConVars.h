// Console variables of the network code.
#pragma once

#include "Root/ConVar.h"

// Packet dispatch drops packets for testing; never saved.
extern AConVar g_TestPacketLoss;
