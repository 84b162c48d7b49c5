/*
 * Holds the single definition behind the header's extern declaration of g_ActiveCharacter.
 */
#include "Player/PlayerConVars.h"

AConVar g_ActiveCharacter("g_ActiveCharacter", "");
