// The texture manager: one ATexture per file name of the "art" folder,
// device textures released at every render stop and loaded again on next
// use. This slice loads plain images (PNG, TGA, JPEG, BMP) at their own
// size in 32-bit colour.
#pragma once

#include <map>
#include <string>

#include "Root/EventHook.h"
#include "Root/Manager.h"

class ATexture;

class ATextureManager : public AClientManager
{
    GIMBREL_CLASS(ATextureManager)
public:
    enum : unsigned
    {
        FLAG_FAILED = 0x1,
        FLAG_UNNAMED = 0x2,
    };

    ATextureManager();
    ~ATextureManager() override;

    // Null for a null or empty name; else the texture of that name (case
    // counts), made but not loaded on first request.
    ATexture* GetTexture(const char* name);
    // Loads the texture's file when it has no device texture yet; a failed
    // load is remembered and not tried again. True when loaded.
    bool LoadTexture(ATexture* texture, bool logFailure);
    // Every device texture of the map.
    void ReleaseDeviceTextures();

    int GetTextureCount() const { return int(m_Textures.size()); }

private:
    static void OnRenderStart(void* owner, void* event);
    static void OnRenderStop(void* owner, void* event);

    std::map<std::string, ATexture*> m_Textures;
    AEventHook m_RenderStartHook;
    AEventHook m_RenderStopHook;
};

extern ATextureManager* g_pTextureManager;

// Decodes an image file held in memory into a managed A8R8G8B8 texture of
// one level; null when the data is no image or the device refuses.
namespace Gfx
{
class Texture;
}
Gfx::Texture* CreateTextureFromFileInMemory(const void* data, int size);
