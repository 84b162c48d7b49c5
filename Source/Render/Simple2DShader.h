// One full-colour image in a rectangle of the screen (the loading screen's
// title picture), drawn over everything in the main pass.
#pragma once

#include <cstdint>

#include "Render/Shader.h"

class ATexture;

namespace Gfx
{
class VertexBuffer;
class IndexBuffer;
} // namespace Gfx

class ASimple2DShader : public AShader
{
    GIMBREL_CLASS(ASimple2DShader)
public:
    ASimple2DShader();
    ~ASimple2DShader() override;

    // Corners as fractions 0..1 of the back buffer.
    void SetImage(ATexture* image, const float topLeft[2], const float bottomRight[2]);
    void ClearImage();
    ATexture* GetImage() const { return m_pImage; }
    const float* GetRect() const { return m_Rect; }

    void OnRenderStart(ARenderStartEvent* event) override;
    void OnRenderStop(ARenderStopEvent* event) override;
    void Render(ARenderSceneEvent* event) override;

    bool HasDeviceResources() const { return m_pVertices != nullptr; }

private:
    float m_Rect[4]; // left, top, right, bottom
    ATexture* m_pImage;
    Gfx::VertexBuffer* m_pVertices;
    Gfx::IndexBuffer* m_pIndices;
};

extern ASimple2DShader* g_pSimple2DShader;
