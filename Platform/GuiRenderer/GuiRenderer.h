// The GUI library's OpenGL renderer over the device's context, and the GUI
// layer it draws into: a framebuffer over a device render-target texture.
// The GUI draws in OpenGL's bottom-up window coordinates (its scissor
// rectangles too), so the layer holds the GUI with row 0 at the bottom,
// premultiplied by alpha; the caller composites it v-flipped.
#pragma once

#include <cstdint>

namespace CEGUI
{
class Renderer;
}

namespace Gfx
{
class Texture;
}

namespace Platform
{

// The renderer for the current context with the extra state settings on;
// null (logged) when it cannot be made.
CEGUI::Renderer* CreateGuiRenderer(float width, float height);
void DestroyGuiRenderer(CEGUI::Renderer* renderer);
void SetGuiRendererSize(CEGUI::Renderer* renderer, float width, float height);

// The GUI library's renderer that draws nothing (windows, no pixels), for a
// GUI without a device; its own destroy.
CEGUI::Renderer* CreateNullGuiRenderer(float width, float height);
void DestroyNullGuiRenderer(CEGUI::Renderer* renderer);

// A GL texture of its own for a layer without a device (the benchmarks'
// baseline), filled from the RGBA pixels when given; 0 when GL refuses.
uint32_t CreatePlainGuiTexture(int width, int height, const void* rgba = nullptr);
void DeletePlainGuiTexture(uint32_t texture);

class GuiLayer
{
public:
    GuiLayer() = default;
    ~GuiLayer();
    GuiLayer(const GuiLayer&) = delete;
    GuiLayer& operator=(const GuiLayer&) = delete;

    // Binds a framebuffer over the render-target texture, sets the viewport
    // to its size, clears it to (0, 0, 0, 0) and records the GL stack
    // depths. False when the texture cannot be drawn into.
    bool Begin(Gfx::Texture* target);
    // The same over a GL texture of the given size.
    bool Begin(uint32_t glTexture, int width, int height);
    // Unbinds the layer; after a throw in the GUI's drawing (failed) first
    // pops every GL stack back to the depths Begin recorded.
    void End(bool failed);

    // The depths Begin recorded: attribute, client attribute, model-view,
    // projection, then texture of units 0 to 7.
    enum
    {
        STACK_COUNT = 12,
        TEXTURE_UNITS = 8,
    };
    static void ReadStackDepths(int depths[STACK_COUNT]);

private:
    uint32_t m_Framebuffer = 0;
    int m_Depths[STACK_COUNT] = {};
};

} // namespace Platform
