// A GUI window kind for tests and benchmarks: fills its area with an image
// (one colour, from a texture made in memory), tinted by its colour; no
// scheme, look or image codec needed.
#pragma once

#include <CEGUI/BasicImage.h>
#include <CEGUI/CEGUI.h>

#include <cstdint>
#include <vector>

namespace GuiTest
{

class FillWindow : public CEGUI::Window
{
public:
    static inline const CEGUI::String WidgetTypeName = "Test/Fill";
    static inline const CEGUI::String EventNamespace = "Test/Fill";
    FillWindow(const CEGUI::String& type, const CEGUI::String& name) : CEGUI::Window(type, name) {}

    const CEGUI::Image* image = nullptr;
    uint32_t colour = 0xFFFFFFFF;

protected:
    void populateGeometryBuffer() override
    {
        if (image)
            image->render(*d_geometry, CEGUI::Rectf(CEGUI::Vector2f(0, 0), getPixelSize()), nullptr,
                          CEGUI::ColourRect(CEGUI::argb_t(colour)));
    }
};

// An image of one colour (ARGB) from an 8 x 8 texture made in memory.
inline const CEGUI::Image* MakeImage(CEGUI::Renderer& renderer, const char* name, uint32_t argb)
{
    std::vector<uint8_t> rgba(8 * 8 * 4);
    for (size_t i = 0; i < rgba.size(); i += 4)
    {
        rgba[i + 0] = uint8_t(argb >> 16);
        rgba[i + 1] = uint8_t(argb >> 8);
        rgba[i + 2] = uint8_t(argb);
        rgba[i + 3] = uint8_t(argb >> 24);
    }
    CEGUI::Texture& texture = renderer.createTexture(name);
    texture.loadFromMemory(rgba.data(), CEGUI::Sizef(8, 8), CEGUI::Texture::PF_RGBA);
    auto& image = static_cast<CEGUI::BasicImage&>(CEGUI::ImageManager::getSingleton().create("BasicImage", name));
    image.setTexture(&texture);
    image.setArea(CEGUI::Rectf(0, 0, 8, 8));
    image.setAutoScaled(CEGUI::ASM_Disabled);
    return &image;
}

// Registers the fill kind and gives the default GUI context a root window
// over the whole display.
inline CEGUI::Window* MakeRoot()
{
    CEGUI::WindowFactoryManager::addWindowType<FillWindow>();
    CEGUI::Window* root = CEGUI::WindowManager::getSingleton().createWindow("DefaultWindow", "root");
    root->setSize(CEGUI::USize(CEGUI::UDim(1, 0), CEGUI::UDim(1, 0)));
    CEGUI::System::getSingleton().getDefaultGUIContext().setRootWindow(root);
    return root;
}

// A fill window at (x, y) of size (w, h) in pixels of its parent.
inline FillWindow* AddFill(CEGUI::Window* parent, const CEGUI::Image* image, float x, float y, float w, float h,
                           uint32_t colour)
{
    auto* window = static_cast<FillWindow*>(CEGUI::WindowManager::getSingleton().createWindow("Test/Fill"));
    window->image = image;
    window->colour = colour;
    window->setPosition(CEGUI::UVector2(CEGUI::UDim(0, x), CEGUI::UDim(0, y)));
    window->setSize(CEGUI::USize(CEGUI::UDim(0, w), CEGUI::UDim(0, h)));
    parent->addChild(window);
    return window;
}

} // namespace GuiTest
