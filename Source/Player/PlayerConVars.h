// Console variables of players and characters.
#pragma once

#include "Root/ConVar.h"

// Name of the character to load.
extern AConVar g_ActiveCharacter;
