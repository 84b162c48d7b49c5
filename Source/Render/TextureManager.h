// The texture manager: one ATexture per file name of the "art" folder, the
// per-texture settings of the list "textures", numbered variants, and the
// release of every device texture at render stop (each loads again when it
// is next bound or used).
#pragma once

#include <map>
#include <string>

#include "Gimbrel/Allocator.h"
#include "Root/EventHook.h"
#include "Root/Manager.h"

class ATexture;

class ATextureManager : public AClientManager
{
    GIMBREL_CLASS(ATextureManager)
public:
    // Reads the texture list "textures".
    ATextureManager();
    ~ATextureManager() override;

    // Null for a null or empty name; else the texture of that name (case
    // counts), made but not loaded on first request.
    ATexture* GetTexture(const char* name);
    // Variant 0: GetTexture. Otherwise the name with the number before its
    // first "." (or after it, without one), loaded silently; the base
    // texture when that fails.
    ATexture* GetTextureVariant(const char* name, int variant);
    // A new unnamed texture the caller owns.
    ATexture* CreateUnnamedTexture();
    // Deletes the texture when it is unnamed.
    void DeleteIfUnnamed(ATexture* texture);
    // Every "Texture" element of the list names a texture and sets its
    // attributes.
    void ReadTextureList(const char* name);
    // Every device texture of the map.
    void ReleaseDeviceTextures();

    int GetTextureCount() const { return int(m_Textures.size()); }

    // The name variant n of a texture is looked up under.
    static std::string VariantName(const char* name, int variant);

private:
    static void OnRenderStart(void* owner, void* event);
    static void OnRenderStop(void* owner, void* event);

    using TextureMap = std::map<std::string, ATexture*, std::less<std::string>,
                                Gimbrel::TStdAllocator<std::pair<const std::string, ATexture*>>>;
    TextureMap m_Textures;
    AEventHook m_RenderStartHook;
    AEventHook m_RenderStopHook;
};

extern ATextureManager* g_pTextureManager;
