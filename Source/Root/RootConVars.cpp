/*
 * Defines the core console variables, all off by default; two are never saved.
 */
#include "Root/RootConVars.h"

AConVar g_DumpSystemProfile("g_DumpSystemProfile", false, AConVar::FLAG_NO_SAVE);
AConVar g_AllowBaseEdit("g_AllowBaseEdit", false);
AConVar g_TestZipOnly("g_TestZipOnly", false, AConVar::FLAG_NO_SAVE);
