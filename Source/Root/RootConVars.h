// Console variables of the core runtime.
#pragma once

#include "Root/ConVar.h"

// Task timing lines and frame timing; never saved.
extern AConVar g_DumpSystemProfile;
// The level builder may overwrite the built-in levels.
extern AConVar g_AllowBaseEdit;
// Never saved; nothing reads it.
extern AConVar g_TestZipOnly;
