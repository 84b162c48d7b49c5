/*
 * Defines the two network test switches, both 0 at start.
 */
#include "Network/NetworkConVars.h"

AConVar g_TestPacketLoss("g_TestPacketLoss", 0, AConVar::FLAG_NO_SAVE);
AConVar g_TestKeepBuffers("g_TestKeepBuffers", 0, AConVar::FLAG_NO_SAVE);
