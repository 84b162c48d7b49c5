/*
 * Defines the console variables of the game states with their defaults; the test switches start
 * off and carry the no-save flag.
 */
#include "State/StateConVars.h"

AConVar g_InvertLook("g_InvertLook", true);
AConVar g_CamVersion("g_CamVersion", 2, 0, 0, 2);

AConVar g_TestAutoClient("g_TestAutoClient", false, AConVar::FLAG_NO_SAVE);
AConVar g_TestAutoServer("g_TestAutoServer", false, AConVar::FLAG_NO_SAVE);
AConVar g_TestProfile("g_TestProfile", false, AConVar::FLAG_NO_SAVE);
AConVar g_TestAutoLevelShots("g_TestAutoLevelShots", false, AConVar::FLAG_NO_SAVE);
