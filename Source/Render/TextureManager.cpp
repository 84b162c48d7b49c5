/*
 * Keeps a map from file name to texture and hands out the same object for every request of a name,
 * so settings read from the list reach whoever asks later. The constructor hooks render start and
 * stop and then reads the list, which fills the map through GetTexture. Only a numbered variant is
 * loaded on request, to decide whether to fall back to the base texture. A render stop drops the
 * device textures but keeps the map, so pointers handed out stay valid until the manager is
 * destroyed.
 */
#include "Render/TextureManager.h"

#include <cstring>

#include "Gimbrel/Log.h"
#include "Render/ListFiles.h"
#include "Render/RenderMemory.h"
#include "Render/Texture.h"
#include "Root/XmlFileReader.h"

ATextureManager* g_pTextureManager = nullptr;

GIMBREL_REGISTER_CLASS_EX(ATextureManager, AClientManager, GIMBREL_FACTORY(ATextureManager), 1, 10,
                          &g_pTextureManager, nullptr)

namespace
{
const char* const kTextureList = "textures";
const int kListNameCapacity = 100;
} // namespace

ATextureManager::ATextureManager()
    : m_Textures(TextureMap::allocator_type(Gimbrel::GetAllocator(kRenderMemoryGroup)))
{
    g_pTextureManager = this;
    m_RenderStartHook.AttachRenderStart(this, &ATextureManager::OnRenderStart, 0);
    m_RenderStopHook.AttachRenderStop(this, &ATextureManager::OnRenderStop, 0);
    ReadTextureList(kTextureList);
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

std::string ATextureManager::VariantName(const char* name, int variant)
{
    std::string text = name ? name : "";
    // The number goes before the first dot, not the last: variant 2 of "wall.tga" is "wall2.tga",
    // and of "wall.old.tga" it is "wall2.old.tga".
    const size_t dot = text.find('.');
    const std::string number = std::to_string(variant);
    if (dot == std::string::npos)
        return text + number;
    return text.insert(dot, number);
}

ATexture* ATextureManager::GetTextureVariant(const char* name, int variant)
{
    if (variant == 0 || !name || !*name)
        return GetTexture(name);
    ATexture* texture = GetTexture(VariantName(name, variant).c_str());
    // A variant that fails to load stays in the map, so the next request finds the same entry and
    // calls Load again before falling back.
    if (texture && texture->Load(false))
        return texture;
    return GetTexture(name);
}

ATexture* ATextureManager::CreateUnnamedTexture()
{
    return new ATexture(nullptr);
}

void ATextureManager::DeleteIfUnnamed(ATexture* texture)
{
    // A named texture belongs to the map; deleting it here would leave a dangling pointer under
    // its name.
    if (texture && texture->HasFlag(ATexture::FLAG_UNNAMED))
        delete texture;
}

void ATextureManager::ReadTextureList(const char* name)
{
    AXmlFileReader reader;
    if (!reader.Open(kListFolder, name, kListExtension))
    {
        LogError("Failed to read '%s'\n", name);
        return;
    }
    while (reader.NextNode())
    {
        if (!reader.IsElementNamed("Texture"))
            continue;
        char textureName[kListNameCapacity];
        // An element without a name is reported by the reader and skipped.
        if (!reader.ReadString(textureName, sizeof(textureName), "Name", true))
            continue;
        if (!textureName[0])
        {
            reader.ReportWarning("Missing field '%s'\n", "Name");
            continue;
        }
        // Two elements with one name apply to the same object, the later after the earlier.
        if (ATexture* texture = GetTexture(textureName))
            texture->ReadAttributes(reader);
    }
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
