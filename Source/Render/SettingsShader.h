// First shader of the list: puts the device into the game's default render
// states at every render start.
#pragma once

#include "Render/Shader.h"

class ASettingsShader : public AShader
{
    GIMBREL_CLASS(ASettingsShader)
public:
    ASettingsShader();
    ~ASettingsShader() override;

    // Depth buffering on, culling off.
    void OnRenderStart(ARenderStartEvent* event) override;
};

extern ASettingsShader* g_pSettingsShader;
