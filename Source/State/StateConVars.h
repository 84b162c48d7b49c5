// Console variables of the game states, the front end and the controls.
#pragma once

#include "Root/ConVar.h"

extern AConVar g_InvertLook;   // third-person camera controls
extern AConVar g_CamVersion;   // chase camera, 0..2

// Test switches, never saved.
extern AConVar g_TestAutoClient;
extern AConVar g_TestAutoServer;
extern AConVar g_TestProfile;       // front end and rules
extern AConVar g_TestAutoLevelShots;
