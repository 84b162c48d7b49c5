// Console variables of the renderer.
#pragma once

#include "Root/ConVar.h"

extern AConVar r_AutoDetectSettings;  // choose quality settings from the device
extern AConVar r_SkyQuality;          // 0..2
extern AConVar r_TextureQuality;      // 0..1
extern AConVar r_ModelQuality;        // 0..3, model level of detail
extern AConVar r_Specular;
extern AConVar r_EnvMap;
extern AConVar r_UnitTextureEffects;
extern AConVar r_Shadows;             // 0..3
extern AConVar r_ShadowTexSize;       // 256..4096, powers of two
extern AConVar r_Fog;
extern AConVar r_ParticleDensity;     // 25..200, read as a float
extern AConVar r_ShadowTrapezoid;
extern AConVar r_ShadowTrapezoidCap;  // 1..500, read as a float
extern AConVar r_DisplayFps;
extern AConVar r_PureDevice;
extern AConVar r_WindowedMode;
extern AConVar r_DisplayAdapter;
// The largest window or display side the device can serve.
constexpr int kMaxDisplaySize = 16384;
extern AConVar r_DisplayWidth;        // 0: 800
extern AConVar r_DisplayHeight;       // 0: 600
extern AConVar r_DisplayRefreshRate;  // 0: 75
extern AConVar r_DisplayFormat32;     // 32-bit colour
// The main loop draws no more frames than the display refreshes.
extern AConVar r_FramePacing;

// Test switches, never saved.
extern AConVar g_TestNoGuiShader;
extern AConVar g_TestNoDebugShader;
extern AConVar g_TestNoMeshShader;
extern AConVar g_TestNoWeldedShader;
extern AConVar g_TestNoDynamicShader;
extern AConVar g_TestNoParticleShader;
extern AConVar g_TestNoShadows;
