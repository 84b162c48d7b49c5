// Console variables of sound and music.
#pragma once

#include "Root/ConVar.h"

extern AConVar g_MusicEnabled;
extern AConVar g_MusicEnabledInGame;
extern AConVar g_MusicVolume;   // 0..100, read as a float
extern AConVar g_SoundEnabled;
extern AConVar g_SoundVolume;   // 0..100
