/*
 * Defines the sound settings: in-game music starts off, and both volumes start at 100.
 */
#include "Sound/SoundConVars.h"

AConVar g_MusicEnabled("g_MusicEnabled", true);
AConVar g_MusicEnabledInGame("g_MusicEnabledInGame", false);
AConVar g_MusicVolume("g_MusicVolume", 100, 0, 0, 100);
AConVar g_SoundEnabled("g_SoundEnabled", true);
AConVar g_SoundVolume("g_SoundVolume", 100, 0, 0, 100);
