// The GUI over the scene: owns the GUI library's renderer, draws every GUI
// context into the GUI layer (a render-target texture of the back-buffer
// size) and composites the layer over the frame in the main pass.
#pragma once

#include "Render/Shader.h"

namespace CEGUI
{
class Renderer;
}

namespace Gfx
{
class Texture;
class VertexBuffer;
class IndexBuffer;
} // namespace Gfx

namespace Platform
{
class GuiLayer;
}

class AGuiShader : public AShader
{
    GIMBREL_CLASS(AGuiShader)
public:
    AGuiShader();
    // Deletes the renderer unless a GUI system still uses it (the GUI
    // shutdown deletes both then) or the GUI has released it.
    ~AGuiShader() override;

    void Update(float dt) override;
    void OnRenderStart(ARenderStartEvent* event) override;
    void OnRenderStop(ARenderStopEvent* event) override;
    void Render(ARenderSceneEvent* event) override;

    CEGUI::Renderer* GetRenderer() const { return m_pRenderer; }
    // Hands the renderer to the GUI shutdown, which destroys it: the shader
    // forgets it (and makes a new one at a later render start).
    CEGUI::Renderer* ReleaseRenderer();
    // The renderer's and the layer's size; nothing without a renderer.
    void SetDisplaySize(float width, float height);
    bool IsResetPending() const { return m_bResetPending; }
    Gfx::Texture* GetLayer() const { return m_pLayer; }

private:
    bool CreateLayer(int width, int height);
    void ReleaseLayer();
    // Draws the layer's pixels of area (left, top, right, bottom) over the
    // back buffer.
    void CompositeLayer(const int area[4]);

    CEGUI::Renderer* m_pRenderer;
    bool m_bResetPending;
    Platform::GuiLayer* m_pGuiLayer;
    Gfx::Texture* m_pLayer;
    Gfx::VertexBuffer* m_pVertices;
    Gfx::IndexBuffer* m_pIndices;
};

extern AGuiShader* g_pGuiShader;

// The renderer takes no pile allocator here; kept for the GUI shutdown.
void ReleaseGuiPileAllocator();
