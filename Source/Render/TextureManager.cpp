#include "Render/TextureManager.h"

#include <cstring>

// The decoder comes from the system's stb library.
#include <stb/stb_image.h>

#include "Gimbrel/Log.h"
#include "Render/RenderState.h"
#include "Render/Texture.h"
#include "Root/FileManager.h"

ATextureManager* g_pTextureManager = nullptr;

GIMBREL_REGISTER_CLASS_EX(ATextureManager, AClientManager, GIMBREL_FACTORY(ATextureManager), 1, 10,
                          &g_pTextureManager, nullptr)

namespace
{
const char* const kArtFolder = "art";
const int kMaxTextureSize = 4096;
} // namespace

Gfx::Texture* CreateTextureFromFileInMemory(const void* data, int size)
{
    Gfx::Device* device = RenderState::GetDevice();
    if (!device || !data || size <= 0)
        return nullptr;
    int width = 0, height = 0, channels = 0;
    stbi_uc* pixels = stbi_load_from_memory(static_cast<const stbi_uc*>(data), size, &width, &height, &channels, 4);
    if (!pixels)
        return nullptr;
    Gfx::Texture* texture = nullptr;
    if (width > 0 && height > 0 && width <= kMaxTextureSize && height <= kMaxTextureSize &&
        device->CreateTexture(uint32_t(width), uint32_t(height), 1, 0, Gfx::Format::A8R8G8B8, Gfx::Pool::Managed,
                              &texture) == Gfx::Ok)
    {
        Gfx::LockedRect locked;
        if (texture->LockRect(0, &locked, nullptr, 0) == Gfx::Ok)
        {
            for (int y = 0; y < height; ++y)
            {
                uint8_t* out = static_cast<uint8_t*>(locked.bits) + y * locked.pitch;
                const stbi_uc* in = pixels + size_t(y) * size_t(width) * 4;
                for (int x = 0; x < width; ++x)
                {
                    out[x * 4 + 0] = in[x * 4 + 2]; // blue
                    out[x * 4 + 1] = in[x * 4 + 1];
                    out[x * 4 + 2] = in[x * 4 + 0]; // red
                    out[x * 4 + 3] = in[x * 4 + 3];
                }
            }
            texture->UnlockRect(0);
        }
        else
        {
            texture->Release();
            texture = nullptr;
        }
    }
    else
        texture = nullptr;
    stbi_image_free(pixels);
    return texture;
}

ATextureManager::ATextureManager()
{
    g_pTextureManager = this;
    m_RenderStartHook.AttachRenderStart(this, &ATextureManager::OnRenderStart, 0);
    m_RenderStopHook.AttachRenderStop(this, &ATextureManager::OnRenderStop, 0);
}

ATextureManager::~ATextureManager()
{
    for (auto& entry : m_Textures)
        delete entry.second;
    m_Textures.clear();
    g_pTextureManager = nullptr;
    m_RenderStartHook.DetachRenderStart();
    m_RenderStopHook.DetachRenderStop();
}

ATexture* ATextureManager::GetTexture(const char* name)
{
    if (!name || !*name)
        return nullptr;
    auto it = m_Textures.find(name);
    if (it != m_Textures.end())
        return it->second;
    ATexture* texture = new ATexture(name);
    if (!texture)
        return nullptr;
    m_Textures.emplace(name, texture);
    return texture;
}

bool ATextureManager::LoadTexture(ATexture* texture, bool logFailure)
{
    if (!texture)
        return false;
    if (texture->m_pTexture)
        return true;
    if ((texture->m_Flags & (FLAG_FAILED | FLAG_UNNAMED)) || !texture->m_Name[0] || !RenderState::GetDevice())
        return false;

    char* buffer = nullptr;
    int32_t size = 0;
    Gfx::Texture* made = nullptr;
    if (g_pFileManager && g_pFileManager->ReadFile(kArtFolder, texture->m_Name, &buffer, &size, true))
    {
        made = CreateTextureFromFileInMemory(buffer, size);
        g_pFileManager->ReleaseBuffer(buffer);
    }
    if (!made)
    {
        if (logFailure)
            LogError("Failed to load texture '%s'\n", texture->m_Name);
        texture->m_Flags |= FLAG_FAILED;
        return false;
    }
    texture->SetD3DTexture(made);
    made->Release();
    return true;
}

void ATextureManager::ReleaseDeviceTextures()
{
    for (auto& entry : m_Textures)
        entry.second->ReleaseD3DTexture();
}

void ATextureManager::OnRenderStart(void*, void*) {}

void ATextureManager::OnRenderStop(void* owner, void*)
{
    static_cast<ATextureManager*>(owner)->ReleaseDeviceTextures();
}
