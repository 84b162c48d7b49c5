/*
 * Publishes the newest settings shader through a global pointer and sends its states through the
 * render-state cache.
 */
#include "Render/SettingsShader.h"

#include "Render/RenderState.h"

ASettingsShader* g_pSettingsShader = nullptr;

GIMBREL_REGISTER_CLASS_EX(ASettingsShader, AShader, GIMBREL_FACTORY(ASettingsShader), 1, 0, nullptr, nullptr)

ASettingsShader::ASettingsShader()
{
    g_pSettingsShader = this;
}

ASettingsShader::~ASettingsShader()
{
    // A newer instance may have taken the pointer over; that one must stay reachable.
    if (g_pSettingsShader == this)
        g_pSettingsShader = nullptr;
}

void ASettingsShader::OnRenderStart(ARenderStartEvent*)
{
    RenderState::SetRenderState(Gfx::RS::ZEnable, 1);
    RenderState::SetRenderState(Gfx::RS::CullMode, Gfx::Cull::None);
}
