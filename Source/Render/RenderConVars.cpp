/*
 * Defines the renderer's console variables with their defaults and, where given, the range as the
 * last two numbers before any flag. They are globals built during static initialisation, whose
 * order between source files is not fixed, so another file's static initialisers cannot rely on
 * them.
 */
#include "Render/RenderConVars.h"

AConVar r_AutoDetectSettings("r_AutoDetectSettings", true);
AConVar r_SkyQuality("r_SkyQuality", 2, 0, 0, 2);
AConVar r_TextureQuality("r_TextureQuality", 1, 0, 0, 1);
AConVar r_ModelQuality("r_ModelQuality", 3, 0, 0, 3);
AConVar r_Specular("r_Specular", true);
AConVar r_EnvMap("r_EnvMap", true);
AConVar r_UnitTextureEffects("r_UnitTextureEffects", true);
AConVar r_Shadows("r_Shadows", 3, 0, 0, 3);
// Within the range, the power-of-two flag leaves 256, 512, 1024, 2048 and 4096.
AConVar r_ShadowTexSize("r_ShadowTexSize", 1024, 0, 256, 4096, AConVar::FLAG_POWER_OF_TWO);
AConVar r_Fog("r_Fog", true);
AConVar r_ParticleDensity("r_ParticleDensity", 100, 0, 25, 200);
AConVar r_ShadowTrapezoid("r_ShadowTrapezoid", true);
AConVar r_ShadowTrapezoidCap("r_ShadowTrapezoidCap", 20, 0, 1, 500);
AConVar r_DisplayFps("r_DisplayFps", false);
AConVar r_PureDevice("r_PureDevice", true);
AConVar r_WindowedMode("r_WindowedMode", false);
AConVar r_DisplayAdapter("r_DisplayAdapter", 0);
// 0: the renderer's choice; above the range no window can be made.
AConVar r_DisplayWidth("r_DisplayWidth", 0, 0, 0, kMaxDisplaySize);
AConVar r_DisplayHeight("r_DisplayHeight", 0, 0, 0, kMaxDisplaySize);
AConVar r_DisplayRefreshRate("r_DisplayRefreshRate", 0);
AConVar r_DisplayFormat32("r_DisplayFormat32", true);
AConVar r_FramePacing("r_FramePacing", true);

AConVar g_TestNoGuiShader("g_TestNoGuiShader", false, AConVar::FLAG_NO_SAVE);
AConVar g_TestNoDebugShader("g_TestNoDebugShader", false, AConVar::FLAG_NO_SAVE);
AConVar g_TestNoMeshShader("g_TestNoMeshShader", false, AConVar::FLAG_NO_SAVE);
AConVar g_TestNoWeldedShader("g_TestNoWeldedShader", false, AConVar::FLAG_NO_SAVE);
AConVar g_TestNoDynamicShader("g_TestNoDynamicShader", false, AConVar::FLAG_NO_SAVE);
// AParticleShader::Update reads this on each call, so a change takes effect at the next update
// without a restart.
AConVar g_TestNoParticleShader("g_TestNoParticleShader", false, AConVar::FLAG_NO_SAVE);
AConVar g_TestNoShadows("g_TestNoShadows", false, AConVar::FLAG_NO_SAVE);
